#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs all tests; then makes the Debian
# package and checks it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The Firebird server program for the tests with workstations on a server of
# their own (downloaded, not installed); once it is there, they must run.
if server=$(bash scripts/fetch-firebird-server.sh); then
  export PELVOR_FIREBIRD_SERVER="$server" PELVOR_SERVER_TESTS=required
else
  echo "test.sh: no Firebird server program: the tests over a server are skipped" >&2
fi
BUILD=${PELVOR_TEST_BUILD_DIR:-build/test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELVOR_SANITIZE=ON -DPELVOR_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
rm -rf "$BUILD/testtmp"
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"
# The Debian package, built as scripts/package.sh makes it, unpacked and run.
deb=$(bash scripts/package.sh | tail -1)
bash scripts/check-package.sh "$deb"
# Bounded fuzzing of every reader of outside input (about three minutes).
FUZZ_DIR="$BUILD/fuzz" bash scripts/fuzz.sh all
