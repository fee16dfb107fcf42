#!/usr/bin/env bash
# A batch split into shards: three shards run at once under GNU parallel,
# their reports merged, must give the table, the solutions file and the
# report of one whole run. First with the stand-in solver over boards of
# every kind of error, whose report is checked field by field, then with the
# real solver over a collection as it comes. Exit 77 without GNU parallel.
set -u
batch=$1
solver=$2
fake=$3
levels=$4
fixtures=$(cd "$(dirname "$0")/fixtures" && pwd)
if ! parallel --version 2>/dev/null | grep -q 'GNU parallel'; then
  echo "skipped: GNU parallel is absent"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
fail=0

# A report without its provenance lines.
rows() { grep -v '^# ' "$1"; }

# compare_shards NAME LEVELFILE FROM TO SOLVER: whole run in whole/, shards
# and merge in shards/, with the same names for the files written.
compare_shards() {
  local name=$1 file=$2 from=$3 to=$4 use=$5
  mkdir -p "$name/whole" "$name/shards"
  ( cd "$name/whole" && "$batch" "$file" "$from" "$to" --solver "$use" --no-time --quiet \
      --solutions all.solutions --report all.tsv > stdout; echo $? > status )
  ( cd "$name/shards" &&
    parallel --will-cite "\"$batch\" \"$file\" $from $to --solver \"$use\" --no-time --quiet" \
      "--shard {}/3 --report part{}.tsv > part{}.out" ::: 1 2 3
    "$batch" --merge part1.tsv part2.tsv part3.tsv --no-time --solutions all.solutions \
      --report all.tsv > stdout; echo $? > status )
  for f in stdout status all.solutions; do
    if ! cmp -s "$name/whole/$f" "$name/shards/$f"; then
      echo "$name: $f of the merge differs from the whole run:"
      diff "$name/whole/$f" "$name/shards/$f" | head -20; fail=1
    fi
  done
  # The seconds differ from run to run; the rest of the report may not
  # (its provenance lines included: the shards were run as the whole).
  if ! cmp -s <(cut -f1-6,8- "$name/whole/all.tsv") <(cut -f1-6,8- "$name/shards/all.tsv"); then
    echo "$name: merged report differs from the whole run's:"
    diff <(cut -f1-6,8- "$name/whole/all.tsv") <(cut -f1-6,8- "$name/shards/all.tsv") | head; fail=1
  fi
  if rows "$name/whole/all.tsv" | cut -f7 | tail -n +2 | grep -vqE '^[0-9]+\.[0-9]{3}$'; then
    echo "$name: seconds of the report:"; cut -f7 "$name/whole/all.tsv"; fail=1
  fi
}

cp "$fixtures/fake_boards.levels" boards.levels
compare_shards fake "$work/boards.levels" 5 10 "$fake"
# Boards 5 to 10 of the stand-in solver, by hand: every kind of error and a
# board already solved.
T=$'\t'
cat > expected.tsv <<TSV
board${T}title${T}result${T}pushes${T}moves${T}nodes${T}note${T}solution${T}position${T}boards
5${T}${T}error${T}${T}${T}${T}More boxes than targets !${T}${T}1${T}6
6${T}${T}error${T}${T}${T}${T}solution fails at step 1 'L': push with no box (a wall is there)${T}${T}2${T}6
7${T}${T}solved${T}0${T}0${T}0${T}${T}${T}3${T}6
8${T}${T}error${T}${T}${T}${T}solver ended by signal 10 (User defined signal 1)${T}${T}4${T}6
9${T}${T}error${T}${T}${T}${T}args: $work/boards.levels 9 -q -t -h${T}${T}5${T}6
10${T}${T}error${T}${T}${T}${T}reported 2 moves and 2 pushes, the solution has 3 and 2${T}${T}6${T}6
TSV
if ! cmp -s expected.tsv <(rows fake/whole/all.tsv | cut -f1-6,8-); then
  echo "report of the stand-in run:"; diff expected.tsv <(rows fake/whole/all.tsv | cut -f1-6,8-); fail=1
fi
# Where the results come from: the stand-in's digest and the words it got.
printf '# version: 1.1\n# collection: sha256:%s\n# mode: pushes\n# solver options: -q -t -h\n' \
  "$(sha256sum boards.levels | cut -d' ' -f1)" | cmp -s - <(grep '^# ' fake/whole/all.tsv) ||
  { echo "provenance of the stand-in run:"; grep '^# ' fake/whole/all.tsv; fail=1; }
# Round robin: shard 2 of 3 has the second and the fifth board.
positions=$(rows fake/shards/part2.tsv | tail -n +2 | cut -f1,10 | tr '\t\n' ': ')
[ "$positions" = "6:2 9:5 " ] || { echo "shard 2/3 has board:position $positions, expected 6:2 9:5"; fail=1; }
[ "$(cat fake/whole/status)" = 1 ] || { echo "stand-in run: status $(cat fake/whole/status), expected 1"; fail=1; }

if [ -d "$levels" ]; then
  compare_shards microban "$levels/microban_155.xsb" 1 7 "$solver"
  grep -qx '7 boards: 7 solved, 0 unsolvable, 0 timeout, 0 error' microban/shards/stdout ||
    { echo "microban merge:"; cat microban/shards/stdout; fail=1; }
else
  echo "$levels is absent: the collection part is skipped"
fi
exit $fail
