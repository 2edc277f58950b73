#!/usr/bin/env bash
# Fuzzes the RTF template filler for a bounded time: builds the libFuzzer
# harness with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# it from the corpus kept in platform/rtf/fuzz/corpus. Exits non-zero when an
# input crashes, hangs or breaks an invariant; that input is left in
# $FUZZ_DIR/artifacts (add it to the kept corpus once fixed).
#
# Usage: scripts/fuzz-rtf.sh [seconds]      (default 60)
#   FUZZ_DIR  work folder (default build-fuzz-rtf in the source tree)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
work="${FUZZ_DIR:-$root/build-fuzz-rtf}"
fuzz="$root/platform/rtf/fuzz"
sources=("$fuzz/TemplateFuzz.cpp" "$root/platform/rtf/RtfTemplate.cpp" "$root/platform/Win1251.cpp")
bin="$work/rtf_fuzz"

mkdir -p "$work/corpus" "$work/artifacts"

stale=0
[ -x "$bin" ] || stale=1
for f in "${sources[@]}" "$fuzz/TemplateFuzz.h" "$root/platform/rtf/RtfTemplate.h" "$root/platform/Win1251.h" "$0"; do
  [ "$f" -nt "$bin" ] && stale=1
done
if [ "$stale" = 1 ]; then
  echo "Building $bin"
  # shellcheck disable=SC2046
  clang++ -std=c++20 -O1 -g -fPIC -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" $(pkg-config --cflags Qt6Core) \
    "${sources[@]}" $(pkg-config --libs Qt6Core) -o "$bin"
fi

echo "Fuzzing for ${seconds}s"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# New inputs go to the work corpus; the kept corpus is only read.
timeout --kill-after=10 $((seconds + 120)) \
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -dict="$fuzz/rtf.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
    "$work/corpus" "$fuzz/corpus"
