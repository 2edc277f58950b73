#!/usr/bin/env bash
# Fails when a library's source includes a folder of a higher layer. The
# layers, lowest first; folders on one line are side by side and never
# include each other.
set -u
cd "$(dirname "$0")/.."
layers=(
  "platform"
  "ident"
  "data"
  "login export register"
  "card ranking settings"
  "shell"
  "tools"
)
rank() {
  local i
  for i in "${!layers[@]}"; do
    for f in ${layers[$i]}; do [ "$f" = "$1" ] && { echo "$i"; return; }; done
  done
  echo -1
}
bad=0
for i in "${!layers[@]}"; do
  for folder in ${layers[$i]}; do
    # Sources of the folder's libraries; their tests may use the test helpers.
    while IFS= read -r line; do
      file=${line%%:*}
      target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$line")
      r=$(rank "$target")
      if [ "$target" != "$folder" ] && { [ "$r" -gt "$i" ] || { [ "$r" -eq "$i" ] && [ "$r" -ge 0 ]; }; }; then
        echo "$file includes $target/, a layer it must not depend on"
        bad=1
      fi
    done < <(grep -rn --include='*.cpp' --include='*.h' -E '^#include "[a-z]+/' "$folder" | grep -v '/tests/')
  done
done
# The CMake links say the same: a library links only libraries of lower layers.
for i in "${!layers[@]}"; do
  for folder in ${layers[$i]}; do
    for lib in $(grep -ho 'pelvor_[a-z_]*' $(find "$folder" -name CMakeLists.txt -not -path '*/tests/*') | sort -u); do
      owner=$(grep -rlE "add_library\($lib[ )]" --include=CMakeLists.txt . | head -n 1 | cut -d/ -f2)
      [ -z "$owner" ] && continue
      r=$(rank "$owner")
      if [ "$owner" != "$folder" ] && { [ "$r" -gt "$i" ] || [ "$r" -eq "$i" ]; }; then
        echo "$folder/ links $lib from $owner/, a layer it must not depend on"
        bad=1
      fi
    done
  done
done
exit $bad
