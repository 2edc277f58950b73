#!/usr/bin/env bash
# Installs what is needed, builds the program, creates the embedded demo
# register when there is none, and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${PELVOR_BUILD_DIR:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELVOR_TESTS=OFF -DPELVOR_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
BIN="$BUILD/bin"

DATA_DIR=${XDG_DATA_HOME:-$HOME/.local/share}/pelvor
DB="$DATA_DIR/demo.fdb"
mkdir -p "$DATA_DIR"
if [ ! -f "$DB" ]; then
  echo "Creating the demo register $DB ..."
  "$BIN/pelvor-admin" create "$DB.part"
  "$BIN/pelvor-admin" demo "$DB.part" 1000 --residents "$DATA_DIR/residents.txt"
  # Demo accounts: rights levels 1, 3 and 6.
  echo "admin"  | "$BIN/pelvor-admin" add-user "$DB.part" admin  "Администратор"    USER1
  echo "clerk"  | "$BIN/pelvor-admin" add-user "$DB.part" clerk  "Мария Иванова"    USER3
  echo "viewer" | "$BIN/pelvor-admin" add-user "$DB.part" viewer "Петър Георгиев"   USER6
  mv "$DB.part" "$DB"
fi
"$BIN/pelvor-admin" check "$DB"

# The program's configuration: the register to open and the substitute
# population register with the demo residents. Kept when it already exists.
# A relative XDG_CONFIG_HOME is ignored, as the program ignores it.
case "${XDG_CONFIG_HOME:-}" in
  /*) CONF_DIR=$XDG_CONFIG_HOME/pelvor ;;
  *) CONF_DIR=$HOME/.config/pelvor ;;
esac
if [ ! -f "$CONF_DIR/pelvor.conf" ]; then
  mkdir -p "$CONF_DIR"
  cat > "$CONF_DIR/pelvor.conf" <<CONF
[Database]
Name=$DB
User=SYSDBA
Password=

[PopulationRegister]
Plugin=libpelvor-residents.so
ResidentsFile=$DATA_DIR/residents.txt
CONF
fi
exec "$BIN/pelvor"
