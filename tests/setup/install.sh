#!/usr/bin/env bash
# The install rules, staged below DESTDIR: the four programs in PREFIX/bin and
# their pages in PREFIX/share/man/man1, and nothing else; the installed
# sokobatch finds the installed solver beside it.
set -u
cmake=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! DESTDIR="$work/stage" "$cmake" --install "$build" --prefix /opt/soko > "$work/log" 2>&1; then
  echo "install failed:"; cat "$work/log"; exit 1
fi
fail=0
expected='opt/soko/bin/sokobatch
opt/soko/bin/sokoconvert
opt/soko/bin/sokosolve
opt/soko/bin/sokoverify
opt/soko/share/man/man1/sokobatch.1
opt/soko/share/man/man1/sokoconvert.1
opt/soko/share/man/man1/sokosolve.1
opt/soko/share/man/man1/sokoverify.1'
got=$(cd "$work/stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$got" != "$expected" ]; then
  echo "installed files:"; diff <(echo "$expected") <(echo "$got"); fail=1
fi
for p in sokobatch sokoconvert sokosolve sokoverify; do
  [ -x "$work/stage/opt/soko/bin/$p" ] || { echo "$p is not executable"; fail=1; }
done
cd "$work" || exit 2
printf '>1\n#####\n#@$.#\n#####\n' > one.levels
if ! out=$("$work/stage/opt/soko/bin/sokobatch" one.levels --no-time --quiet 2>&1); then
  echo "installed sokobatch:"; echo "$out"; fail=1
fi
grep -q '^1 board: 1 solved' <<< "$out" || { echo "installed sokobatch:"; echo "$out"; fail=1; }
exit $fail
