#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
# Runs as root or through sudo.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PKGS=(
  # build
  cmake ninja-build g++ clang pkg-config libclang-rt-14-dev dpkg-dev file
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 qt6-svg-dev libgl-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  libxlsxwriter-dev libzip-dev libsodium-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  scdoc
  # run
  fonts-liberation2 fonts-dejavu-core qt6-translations-l10n xdg-utils
  # checking outputs in tests
  poppler-utils unzip libreoffice-writer-nogui libreoffice-calc-nogui
  # checking the package: its menu entry, its man page, its login dialog on a virtual display
  desktop-file-utils man-db xvfb xdotool
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
