#!/usr/bin/env bash
# Checks a built Debian package the way a workstation receives it: unpacked
# into a scratch root (dpkg -x), it must hold every file, name its runtime
# dependencies, and its programs must run from there: pelvor-admin makes a
# demo register, and pelvor reaches the login dialog on a virtual display
# (or, with no configuration, says how to make one).
#   bash scripts/check-package.sh build/package/pelvor_3.00_amd64.deb
set -euo pipefail
DEB=$(realpath "$1")
WORK=$(mktemp -d /tmp/pelvor-package.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

# The control fields: the name, the version and the dependencies.
control=$(dpkg-deb -f "$DEB")
version=$(sed -n 's/^project(pelvor VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
grep -qx "Package: pelvor" <<<"$control" || fail "the package is not named pelvor"
grep -qx "Version: $version" <<<"$control" || fail "the package's version is not $version"
depends=$(sed -n 's/^Depends: //p' <<<"$control")
for dep in libqt6widgets6 libqt6printsupport6 libqt6svg6 libfbclient2 libxlsxwriter4 libzip4 libsodium23 \
           firebird3.0-server-core fonts-liberation2 fonts-dejavu-core xdg-utils; do
  grep -q "\b$dep\b" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

# The files, all under /usr, none of the tests' own.
ROOT=$WORK/root
dpkg -x "$DEB" "$ROOT"
expected=(
  usr/bin/pelvor
  usr/bin/pelvor-admin
  usr/lib/pelvor/libVelmarLogin.so
  usr/lib/pelvor/libpelvor-residents.so
  usr/share/pelvor/Pelvor_card.rtf
  usr/share/pelvor/VelmarPelvor.pdf
  usr/share/pelvor/translations/qtbase_bg.qm
  usr/share/applications/pelvor.desktop
  usr/share/icons/hicolor/scalable/apps/pelvor.svg
  usr/share/man/man1/pelvor-admin.1.gz
  usr/share/man/man1/pelvor.1.gz
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/pelvor.png")
done
for f in "${expected[@]}"; do
  [ -s "$ROOT/$f" ] || fail "the package lacks $f"
done
unexpected=$(cd "$ROOT" && find . -type f | sed 's|^\./||' | grep -v '^usr/' || true)
[ -z "$unexpected" ] || fail "files outside /usr: $unexpected"
! find "$ROOT" -name '*LoginTest*' -o -name '*LoginPartial*' | grep -q . || fail "a test library is in the package"
[ -x "$ROOT/usr/bin/pelvor" ] && [ -x "$ROOT/usr/bin/pelvor-admin" ] || fail "the programs are not executable"
command -v desktop-file-validate >/dev/null && desktop-file-validate "$ROOT/usr/share/applications/pelvor.desktop"
if command -v man >/dev/null; then
  for page in pelvor pelvor-admin; do
    MANWIDTH=80 man -l "$ROOT/usr/share/man/man1/$page.1.gz" | grep -q "^NAME" || fail "the man page of $page is empty"
  done
fi

# pelvor-admin from the package: its help, its version, and a demo register.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
export XDG_STATE_HOME=$WORK/home/.local/state XDG_CACHE_HOME=$WORK/home/.cache
unset PELVOR_CONFIG USERPROFILE
mkdir -p "$HOME"
ADMIN=$ROOT/usr/bin/pelvor-admin
"$ADMIN" --help | grep -q "^Usage: pelvor-admin" || fail "pelvor-admin --help"
[ "$("$ADMIN" --version)" = "pelvor-admin $version" ] || fail "pelvor-admin --version: $("$ADMIN" --version)"
[ "$("$ROOT/usr/bin/pelvor" --version)" = "pelvor $version" ] || fail "pelvor --version"
DB=$XDG_DATA_HOME/pelvor/demo.fdb

# The program: no configuration and no demo register yet. It says so (on
# standard error too) and waits in its message box.
PROGRAM_LOG=$WORK/first-start.log
QT_QPA_PLATFORM=offscreen "$ROOT/usr/bin/pelvor" 2>"$PROGRAM_LOG" &
PIDS+=($!)
for _ in $(seq 100); do
  grep -q "Не е настроен регистър" "$PROGRAM_LOG" && break
  sleep 0.2
done
grep -q "Не е настроен регистър" "$PROGRAM_LOG" || { cat "$PROGRAM_LOG" >&2; fail "no first-start message"; }
grep -q "pelvor-admin create $DB" "$PROGRAM_LOG" || fail "the first-start message does not name the demo register"
kill "${PIDS[-1]}"

"$ADMIN" create "$DB" >/dev/null
"$ADMIN" demo "$DB" 20 --residents "$XDG_DATA_HOME/pelvor/residents.txt" >/dev/null
echo admin | "$ADMIN" add-user "$DB" admin "Администратор" USER1 >/dev/null
"$ADMIN" check "$DB" >/dev/null

# Started as the desktop entry says, on a virtual display: the login dialog.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  exec_line=$(sed -n 's/^Exec=//p' "$ROOT/usr/share/applications/pelvor.desktop" | sed 's/ %[fFuU]//')
  [ "$exec_line" = /usr/bin/pelvor ] || fail "the desktop entry runs $exec_line"
  # A free display: Xvfb names the one it took.
  Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
  PIDS+=($!)
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  [ -s "$WORK/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$WORK/display")"
  "$ROOT$exec_line" 2>"$WORK/login.log" &
  PIDS+=($!)
  window=$(timeout 30 xdotool search --sync --name "вход в системата" 2>/dev/null | head -1 || true)
  [ -n "$window" ] || { cat "$WORK/login.log" >&2; fail "the installed program did not reach the login dialog"; }
  echo "check-package: the login dialog: $(xdotool getwindowname "$window")"
else
  echo "check-package: no Xvfb or xdotool: the login dialog was not looked for" >&2
fi
echo "check-package: $(basename "$DEB") holds ${#expected[@]} files as installed, and its programs run"
