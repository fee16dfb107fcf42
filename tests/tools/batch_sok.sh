#!/usr/bin/env bash
# Solutions in the collection form: a batch with --sok writes the collection
# as it was read with a Solution block after each solved board. Read back,
# it gives the same boards and titles (sokoconvert's level file and listing),
# its solutions replay (sokoverify --all) with the counts of the table, and
# a batch over it writes it again byte for byte (its old blocks replaced).
# The same through --merge --verify, and for a level file.
set -u
batch=$1
verify=$2
convert=$3
solver=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
# CR LF line ends, a comment block, key lines after a board, a board without
# a solution and one already solved.
printf '%s\r\n' 'Title: A small set' 'Author: tests' '' \
  'Comment:' '#### not a board' 'Comment-End:' '' \
  '; one' '#####' '#@$.#' '#####' '' \
  '#######' '#@ $ .#' '#######' 'Title: two' 'Author: someone' '' \
  '; stuck' '######' '#@$$.#' '#  . #' '######' '' \
  '####' '#@*#' '####' > set.xsb
fail=0
run() { "$@" > out.txt 2> err.txt || { echo "failed ($?): $*"; cat out.txt err.txt; fail=1; }; }
"$batch" set.xsb --solver "$solver" --time 20 --quiet --no-time --sok set.sok --report set.tsv > table.txt
status=$?
[ "$status" = 0 ] || { echo "the batch failed ($status):"; cat table.txt; fail=1; }

run "$convert" set.xsb a.levels; mv out.txt a.listing
run "$convert" set.sok b.levels; mv out.txt b.listing
cmp -s a.levels b.levels || { echo "the boards read back differ:"; diff a.levels b.levels; fail=1; }
diff <(sed 's/written to .*//' a.listing) <(sed 's/written to .*//' b.listing) > /dev/null ||
  { echo "the titles read back differ:"; diff a.listing b.listing; fail=1; }
grep -q 'Comment-End:' set.sok && grep -q '^Author: someone$' set.sok || { echo "the comments are lost:"; cat set.sok; fail=1; }

# Every solution replays with the counts of the table.
"$verify" --all set.xsb set.sok > verdicts.txt
status=$?
[ "$status" = 0 ] || { echo "sokoverify --all failed ($status):"; cat verdicts.txt; fail=1; }
awk '$2 == "solved" { printf "Solves board %s with %d move%s and %d push%s\n", $1, $4, $4 == 1 ? "" : "s", $3, $3 == 1 ? "" : "es" }' \
  <(sed -n '/^ *[0-9]/s/^ *//p' table.txt | sed 's/  \+/ /g; s/^\([0-9]*\) [A-Za-z ]*\(solved\|unsolvable\)/\1 \2/') > want.txt
grep '^Solves' verdicts.txt > got.txt
[ "$(wc -l < got.txt)" = 3 ] && cmp -s want.txt got.txt || { echo "verdicts against the table:"; diff want.txt got.txt; cat table.txt; fail=1; }
grep -qx 'No solution for board 3' verdicts.txt || { echo "board 3 should have no solution:"; cat verdicts.txt; fail=1; }
# The solutions file gives the same verdicts.
"$verify" --all set.xsb set.solutions > file_verdicts.txt
cmp -s verdicts.txt file_verdicts.txt || { echo "the solutions file and the blocks differ:"; diff verdicts.txt file_verdicts.txt; fail=1; }

# Read back by a batch, the collection is written again as it is.
run "$batch" set.sok --solver "$solver" --time 20 --quiet --sok again.sok --solutions again.solutions
cmp -s set.sok again.sok || { echo "a batch over the written collection writes another:"; diff set.sok again.sok; fail=1; }
cmp -s set.solutions again.solutions || { echo "and other solutions"; fail=1; }

# The merge of shards writes the same collection.
for k in 1 2; do run "$batch" set.xsb --solver "$solver" --time 20 --quiet --shard $k/2 --report shard-$k.tsv; done
run "$batch" --merge shard-2.tsv shard-1.tsv --verify set.xsb --sok merged.sok
cmp -s set.sok merged.sok || { echo "the merged collection differs:"; diff set.sok merged.sok; fail=1; }

# A level file becomes a collection of its boards, each under its number.
run "$convert" -q set.xsb set.levels
run "$batch" set.levels --solver "$solver" --time 20 --quiet --sok levels.sok
run "$verify" --all set.levels levels.sok
[ "$(tail -1 out.txt)" = "4 boards: 3 solved, 0 failed, 1 without a solution" ] || { echo "the level file's collection:"; cat out.txt levels.sok; fail=1; }
run "$convert" -q levels.sok c.levels
cmp -s a.levels c.levels || { echo "the level file's boards read back differ:"; diff a.levels c.levels; fail=1; }
exit $fail
