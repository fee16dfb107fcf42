#!/usr/bin/env bash
# The floors of the sources: each folder may include its own headers and
# those of the folders beneath it, never one above. tools/ and bench/ stand
# beside the floors and may use any of them; tools/common/ never uses
# tools/batch/.
set -u
root=$1
floors=(common board hash search bound run)
status=0
rank() {
  local i
  for i in "${!floors[@]}"; do [ "${floors[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
for floor in "${floors[@]}"; do
  mine=$(rank "$floor")
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$line")
    theirs=$(rank "$target")
    if [ "$theirs" -lt 0 ] || [ "$theirs" -gt "$mine" ]; then
      echo "$file includes $target/, which is not beneath $floor/: ${line#*:}"
      status=1
    fi
  done < <(grep -Hn '#include "' "$root/$floor"/*.cpp "$root/$floor"/*.h 2>/dev/null)
done
while IFS= read -r line; do
  echo "tools/common/ uses tools/batch/: ${line#$root/}"
  status=1
done < <(grep -Hn '#include "tools/batch/' "$root"/tools/common/* 2>/dev/null)
[ $status -eq 0 ] && echo "every include stays on its floor or below"
exit $status
