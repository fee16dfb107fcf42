#!/usr/bin/env bash
# A machine without GoogleTest: the project must configure, with every
# program and without a single test.
set -u
src=$1
cmake=$2
ctest=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$cmake" -S "$src" -B "$work" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON > "$work/log" 2>&1; then
  echo "configure without GoogleTest failed:"; cat "$work/log"; exit 1
fi
fail=0
targets=$("$cmake" --build "$work" --target help)
for t in sokosolve sokobatch sokoverify sokoconvert; do
  grep -q "\.\.\. $t\$" <<< "$targets" || { echo "no target $t"; fail=1; }
done
count=$(cd "$work" && "$ctest" -N | sed -n 's/^Total Tests: //p')
[ "$count" = 0 ] || { echo "$count tests configured without GoogleTest"; fail=1; }
exit $fail
