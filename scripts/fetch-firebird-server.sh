#!/usr/bin/env bash
# Fetches the Firebird 3 server program for the tests that run workstations
# against a server of their own (tests/server). The package
# firebird3.0-server is downloaded and unpacked into a cache folder, not
# installed: installing it would start the system's service, which takes
# port 3050 and the lock folder /tmp/firebird. The version is the one of
# the installed embedded engine (firebird3.0-server-core), whose plugins
# the server loads.
#
# Prints the program's path. Does nothing more when it is there already.
# The folder: $PELVOR_FIREBIRD_SERVER_DIR, by default
# ${XDG_CACHE_HOME:-~/.cache}/pelvor/firebird-server (where the tests look).
set -euo pipefail
DIR=${PELVOR_FIREBIRD_SERVER_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/pelvor/firebird-server}
BIN="$DIR/usr/sbin/firebird"
version=$(dpkg-query -W -f='${Version}' firebird3.0-server-core 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "fetch-firebird-server: firebird3.0-server-core is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if [ -x "$BIN" ] && [ "$(cat "$DIR/version" 2>/dev/null)" = "$version" ]; then
  echo "$BIN"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work" "$DIR.tmp.$$"' EXIT
# apt's download runs as the user _apt when started by root: let it write here.
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$work"; fi
download() { (cd "$work" && apt-get download -q "firebird3.0-server=$version" >&2); }
if ! download; then
  # The package lists may be missing (cleaned, or never fetched): once more after fetching them.
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  if ! { $SUDO apt-get update -qq >&2 && download; }; then
    echo "fetch-firebird-server: firebird3.0-server $version cannot be downloaded" >&2
    exit 1
  fi
fi
mkdir -p "$(dirname "$DIR")"
rm -rf "$DIR.tmp.$$"
dpkg-deb -x "$work"/firebird3.0-server_*.deb "$DIR.tmp.$$"
echo "$version" >"$DIR.tmp.$$/version"
[ -x "$DIR.tmp.$$/usr/sbin/firebird" ] || { echo "fetch-firebird-server: no usr/sbin/firebird in the package" >&2; exit 1; }
# Moved into place whole, so that a test never sees half of it.
rm -rf "$DIR"
mv "$DIR.tmp.$$" "$DIR"
echo "$BIN"
