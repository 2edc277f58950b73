#!/usr/bin/env bash
# Installs what is needed, builds the program for installing (Release,
# without tests and their hooks, under /usr) and makes the Debian package.
# Prints the package's path on the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >&2
BUILD=${PELVOR_PACKAGE_BUILD_DIR:-build/package}
# The manual page's date: the last commit's, so that a package built again
# from the same sources holds the same page.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPELVOR_TESTS=OFF -DPELVOR_BENCH=OFF -DPELVOR_TEST_HOOKS=OFF >&2
cmake --build "$BUILD" -j"$(nproc)" >&2
rm -f "$BUILD"/pelvor_*.deb
(cd "$BUILD" && cpack -G DEB >&2)
ls "$(realpath "$BUILD")"/pelvor_*.deb
