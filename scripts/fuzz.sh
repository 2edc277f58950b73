#!/usr/bin/env bash
# Fuzzes the program's readers of outside input for a bounded time each:
# builds a libFuzzer harness with clang (AddressSanitizer + UndefinedBehavior-
# Sanitizer) straight from the sources and Qt6Core, rebuilding only when one
# of its sources changed, and runs it from its kept corpus. Each harness also
# checks invariants of what it reads (see the comment at the top of each).
#
# Usage: scripts/fuzz.sh [NAME|all] [SECONDS]
#   NAME     one of the harnesses below; all (the default) runs each in turn
#   SECONDS  time for each; without it each takes its own (rtf 60, others 20)
#            0 only runs the kept corpus through the harness once
#   FUZZ_DIR work folder (default build-fuzz in the source tree), one
#            subfolder per harness
#
# New inputs go to $FUZZ_DIR/NAME/corpus; the kept corpus is only read. An
# input that crashes, hangs, leaks or breaks an invariant is left in
# $FUZZ_DIR/NAME/artifacts and the script exits non-zero after running the
# other harnesses; once the fault is fixed, add the input to the kept corpus.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
what="${1:-all}"
seconds="${2:-}"
base="${FUZZ_DIR:-$root/build-fuzz}"

# NAME: folder of the harness | its sources | dictionary | kept corpus | longest input | default seconds
harness() {
  case "$1" in
    rtf) echo "platform/rtf/fuzz|platform/rtf/fuzz/TemplateFuzz.cpp platform/rtf/RtfTemplate.cpp platform/Win1251.cpp|rtf.dict|corpus|16384|60" ;;
    ini) echo "platform/fuzz|platform/fuzz/IniFileFuzz.cpp platform/IniFile.cpp platform/Win1251.cpp|ini.dict|corpus|2048|20" ;;
    views) echo "export/fuzz|export/fuzz/SavedViewsFuzz.cpp export/SavedViews.cpp platform/IniFile.cpp platform/Win1251.cpp|views.dict|corpus|8192|20" ;;
    egn) echo "ident/fuzz|ident/fuzz/PersonalNumberFuzz.cpp ident/PersonalNumber.cpp platform/DateTime.cpp platform/Clock.cpp|egn.dict|corpus/egn|64|20" ;;
    dates) echo "ident/fuzz|ident/fuzz/DatesFuzz.cpp ident/Dates.cpp ident/PersonalNumber.cpp platform/DateTime.cpp platform/Clock.cpp|dates.dict|corpus/dates|64|20" ;;
    residents) echo "platform/personinfo/fuzz|platform/personinfo/fuzz/ResidentsFuzz.cpp platform/personinfo/residents/ResidentsFile.cpp platform/personinfo/residents/ResidentsRegister.cpp|residents.dict|corpus|8192|20" ;;
    login) echo "login/fuzz|login/fuzz/LoginConfigFuzz.cpp login/LoginConfig.cpp platform/ConfigFile.cpp platform/Win1251.cpp|login.dict|corpus|2048|20" ;;
    *) return 1 ;;
  esac
}
all=(rtf ini views egn dates residents login)

# Builds the harness when it is missing or older than any file it was built from.
build() {
  local name="$1" sources="$2" bin="$3"
  local stale=0 dep
  if [ ! -x "$bin" ] || [ ! -f "$bin.d0" ] || [ "${BASH_SOURCE[0]}" -nt "$bin" ]; then
    stale=1
  else
    # The dependency lists clang wrote: every file of the tree the harness
    # includes (paths without blanks, one word each).
    # shellcheck disable=SC2013
    for dep in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$bin".d*); do
      case "$dep" in "$root"/*) [ "$dep" -nt "$bin" ] && { stale=1; break; } ;; esac
      [ -e "$dep" ] || { stale=1; break; }
    done
  fi
  [ "$stale" = 1 ] || return 0
  echo "Building $bin"
  rm -f "$bin".d*
  local objs=() pids=() src obj pid i=0 ok=1
  # The sources side by side, each with its own list of what it includes.
  for src in $sources; do
    obj="$bin.$i.o"
    # shellcheck disable=SC2046
    clang++ -std=c++20 -O1 -g -fPIC -fno-omit-frame-pointer -Wall -Wextra -Wpedantic -Wno-unused-parameter \
      -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined \
      -I"$root" $(pkg-config --cflags Qt6Core) -MMD -MF "$bin.d$i" -c "$root/$src" -o "$obj" &
    pids+=($!)
    objs+=("$obj")
    i=$((i + 1))
  done
  for pid in "${pids[@]}"; do wait "$pid" || ok=0; done
  if [ "$ok" = 1 ]; then
    # shellcheck disable=SC2046
    clang++ -fsanitize=fuzzer,address,undefined "${objs[@]}" $(pkg-config --libs Qt6Core) -o "$bin" || ok=0
  fi
  rm -f "${objs[@]}"
  [ "$ok" = 1 ] || { rm -f "$bin" "$bin".d*; echo "Building $bin failed" >&2; return 1; }
}

run() {
  local name="$1" entry folder sources dict corpus maxlen secs
  entry="$(harness "$name")" || { echo "Unknown harness $name; one of: ${all[*]} all" >&2; return 2; }
  IFS='|' read -r folder sources dict corpus maxlen secs <<<"$entry"
  secs="${seconds:-$secs}"
  local work="$base/$name" bin="$base/$name/${name}_fuzz"
  mkdir -p "$work/corpus" "$work/artifacts"
  build "$name" "$sources" "$bin" || return 1

  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # Scratch files of the readers that take files: in memory when possible,
  # removed after the run whatever its end.
  local shm=/dev/shm
  [ -d "$shm" ] && [ -w "$shm" ] || shm="$work"
  FUZZ_SCRATCH="$(mktemp -d "$shm/pelvor-fuzz-$name.XXXXXX")"
  export FUZZ_SCRATCH
  local status=0
  local args=(-timeout=10 -rss_limit_mb=2048 -max_len="$maxlen" -dict="$root/$folder/$dict"
              -artifact_prefix="$work/artifacts/" -print_final_stats=1)
  if [ "$secs" = 0 ]; then
    echo "== $name: the kept corpus once"
    "$bin" "${args[@]}" -runs=0 "$root/$folder/$corpus" || status=$?
  else
    echo "== $name: fuzzing for ${secs}s"
    # New inputs go to the work corpus; the kept corpus is only read.
    timeout --kill-after=10 $((secs + 120)) \
      "$bin" "${args[@]}" -max_total_time="$secs" "$work/corpus" "$root/$folder/$corpus" || status=$?
  fi
  rm -rf "$FUZZ_SCRATCH"
  return "$status"
}

if [ "$what" = all ]; then
  failed=()
  for name in "${all[@]}"; do
    run "$name" || failed+=("$name")
  done
  if [ "${#failed[@]}" -gt 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]} (inputs in $base/NAME/artifacts)" >&2
    exit 1
  fi
else
  run "$what"
fi
