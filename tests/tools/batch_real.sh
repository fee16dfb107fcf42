#!/usr/bin/env bash
# Batches with the real solver: a fixture with one board of each outcome,
# then quick Microban boards (when the shared levels are present), whose
# push and move counts must be the proven fewest; every solution written
# must replay with sokoverify to the counts in the table.
set -u
batch=$1
verify=$2
solver=$3
levels=$4
fixtures=$(cd "$(dirname "$0")/fixtures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
fail=0

# Runs a batch; the table goes to table.txt, the solutions to sol.txt.
run_batch() {
  "$batch" "$@" --solver "$solver" --no-time --quiet --solutions sol.txt > table.txt 2> err.txt
  local status=$?
  if [ $status != 0 ]; then
    echo "sokobatch $* ended with status $status"; cat table.txt err.txt; fail=1
  fi
}

# check_row LEVELFILE N RESULT PUSHES MOVES LINE: the table row of board N and
# the replay of line LINE of sol.txt (PUSHES or MOVES "-": not checked).
check_row() {
  local file=$1 n=$2 want_result=$3 want_pushes=$4 want_moves=$5 line=$6
  local b result pushes moves rest
  read -r b result pushes moves rest <<< "$(awk -v n="$n" '$1 == n' table.txt)"
  if [ "$result" != "$want_result" ] ||
     { [ "$want_pushes" != - ] && [ "$pushes" != "$want_pushes" ]; } ||
     { [ "$want_moves" != - ] && [ "$moves" != "$want_moves" ]; }; then
    echo "board $n: got $result $pushes pushes $moves moves, expected $want_result $want_pushes $want_moves"
    fail=1
  fi
  [ "$want_result" = solved ] || return
  local sol out
  sol=$(sed -n "${line}p" sol.txt)
  out=$("$verify" "$file" "$n" "$sol")
  local m=moves p=pushes
  [ "$moves" = 1 ] && m=move
  [ "$pushes" = 1 ] && p=push
  if [ "$out" != "Solves board $n with $moves $m and $pushes $p" ]; then
    echo "board $n: '$sol': $out"; fail=1
  fi
}

run_batch "$fixtures/outcomes.levels" --jobs 2 --time 60
check_row "$fixtures/outcomes.levels" 1 solved 0 0 1
check_row "$fixtures/outcomes.levels" 2 unsolvable - - 2
check_row "$fixtures/outcomes.levels" 3 solved 1 1 3
grep -qx '3 boards: 2 solved, 1 unsolvable, 0 timeout, 0 error' table.txt || { cat table.txt; fail=1; }

if [ ! -d "$levels" ]; then
  echo "$levels is absent: Microban boards skipped"
  exit $fail
fi
tsv=$levels/microban_optimal.tsv
column() { awk -F'\t' -v n="$1" -v c="$2" '$1 == n { print $c }' "$tsv"; }

run_batch "$levels/microban.levels" 1 6 --jobs 3 --time 120
for n in 1 2 3 4 5 6; do
  check_row "$levels/microban.levels" "$n" solved "$(column "$n" 3)" - "$n"
done
grep -qx '6 boards: 6 solved, 0 unsolvable, 0 timeout, 0 error' table.txt || { cat table.txt; fail=1; }

run_batch "$levels/microban.levels" 1 3 --moves --jobs 3 --time 120
for n in 1 2 3; do
  check_row "$levels/microban.levels" "$n" solved - "$(column "$n" 5)" "$n"
done
exit $fail
