#!/usr/bin/env bash
# The tools fail loudly and early: standard output that cannot be written
# (/dev/full) is reported with status 1, a closed pipe ends a tool by
# SIGPIPE as it ends the solver, inputs that never end (/dev/zero) are
# refused, sokoconvert never writes over what it reads, and sokobatch
# refuses outputs it cannot write, or two on one file, before any solver
# runs (the stand-in solver would leave a mark in ran.txt).
set -u
batch=$1
verify=$2
convert=$3
fake=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
printf '; One\n#####\n#@$.#\n#####\n\n; Two\n######\n#@ $.#\n######\n' > two.xsb
cat > marking_solver.sh <<EOS
#!/usr/bin/env bash
echo ran >> "$work/ran.txt"
exec "$fake" "\$@"
EOS
chmod +x marking_solver.sh
"$batch" two.xsb --solver "$fake" --quiet --report two.tsv > /dev/null || { echo "the report to merge was not made"; exit 1; }
fail=0

# check NAME STATUS STDERR COMMAND...: the exit status and standard error.
check() {
  local name=$1 want_status=$2 want_err=$3
  shift 3
  "$@" 2> err.txt
  local status=$?
  [ "$status" = "$want_status" ] || { echo "$name: exit status $status, expected $want_status"; fail=1; }
  [ "$(cat err.txt)" = "$want_err" ] || { echo "$name: standard error:"; cat err.txt; echo "expected:"; echo "$want_err"; fail=1; }
}
full() { "$@" > /dev/full; }
# A pipe whose reader has gone before the tool starts: a FIFO opened for
# reading and writing, then for writing, and the first closed.
mkfifo pipe
open_closed_pipe() { exec 3<> pipe 4> pipe 3<&-; }
closed() {
  local status
  open_closed_pipe
  "$@" >&4
  status=$?
  exec 4>&-
  return $status
}

# Standard output that cannot be written, then a closed pipe (status
# 128 + SIGPIPE, nothing on standard error).
for way in full closed; do
  [ $way = full ] && status=1 || status=141
  msg() { [ $way = full ] && echo "$1: cannot write to standard output"; }
  check "sokobatch > $way" $status "$(msg sokobatch)" $way "$batch" two.xsb --solver "$fake" --quiet --solutions s.txt
  check "sokobatch --merge > $way" $status "$(msg sokobatch)" $way "$batch" --merge two.tsv
  check "sokoverify > $way" $status "$(msg sokoverify)" $way "$verify" two.xsb 1 R
  check "sokoverify --show > $way" $status "$(msg sokoverify)" $way "$verify" --show=all two.xsb 2 rRR
  check "sokoconvert listing > $way" $status "$(msg sokoconvert)" $way "$convert" two.xsb two.levels
  check "sokoconvert level file > $way" $status "$(msg sokoconvert)" $way "$convert" -q two.xsb
done
# The files of a batch are complete even when its table could not be written.
printf 'R\n\n' | cmp -s - s.txt || { echo "the solutions file of the batch into a closed pipe:"; cat s.txt; fail=1; }

# A reader of the progress that goes away stops the batch: no table, no
# files (board 3 of the stand-in sleeps until it is ended)...
printf '; 1\n#####\n#@$.#\n#####\n\n; 2\n#####\n#@$.#\n#####\n\n; 3\n#####\n#@$.#\n#####\n' > three.xsb
open_closed_pipe
"$batch" three.xsb --solver "$fake" --solutions s3.txt --time 5 --progress 0.2 > out.txt 2>&4
status=$?
[ "$status" = 141 ] || { echo "progress into a closed pipe: exit status $status, expected 141"; fail=1; }
[ -s out.txt ] && { echo "progress into a closed pipe: a table:"; cat out.txt; fail=1; }
[ -e s3.txt ] && { echo "progress into a closed pipe: a solutions file"; fail=1; }
# ... unless the batch was over: then its files are written, without a table.
"$batch" two.xsb --solver "$fake" --solutions s2.txt > out.txt 2>&4
status=$?
exec 4>&-
[ "$status" = 141 ] || { echo "last progress line into a closed pipe: exit status $status, expected 141"; fail=1; }
[ -s out.txt ] && { echo "last progress line into a closed pipe: a table:"; cat out.txt; fail=1; }
printf 'R\n\n' | cmp -s - s2.txt || { echo "last progress line into a closed pipe: no solutions file"; fail=1; }

# Away from a terminal, a progress line every --progress seconds and one at
# the end: board 3 runs for 1.5 seconds, so about five lines come while it runs.
"$batch" three.xsb 3 --solver "$fake" --solutions /dev/null --time 1.5 --progress 0.3 --no-time > /dev/null 2> err.txt
while_running=$(grep -cx '\[0/1\] solved 0, unsolvable 0, timeout 0, error 0, running 1' err.txt)
last=$(tail -1 err.txt)
if [ "$while_running" -lt 2 ] || [ "$while_running" -gt 6 ] || [ "$(wc -l < err.txt)" != $((while_running + 1)) ] ||
   [ "$last" != "[1/1] solved 0, unsolvable 0, timeout 1, error 0, running 0" ]; then
  echo "progress lines:"; cat err.txt; fail=1
fi
# On a terminal (made by script(1) when it is there), one status line
# rewritten at every change, ended at the end.
if command -v script > /dev/null; then
  script -qec "'$batch' two.xsb --solver '$fake' --solutions /dev/null --no-time > /dev/null" /dev/null > tty.txt
  line() { printf '\r[%s] solved %s, unsolvable %s, timeout 0, error 0, running %s\033[K' "$@"; }
  { line 0/2 0 0 0; line 0/2 0 0 1; line 1/2 1 0 0; line 1/2 1 0 1; line 2/2 1 1 0; line 2/2 1 1 0; printf '\r\n'; } > want.txt
  cmp -s want.txt tty.txt || { echo "the status line on a terminal:"; cat -A tty.txt; echo; echo "expected:"; cat -A want.txt; fail=1; }
fi
# With the times, each line says how long the batch has run and how long it may still take.
"$batch" three.xsb 2 3 --solver "$fake" --solutions /dev/null --time 1 --progress 0.4 > /dev/null 2> err.txt
grep -qxE '\[1/2\] solved 0, unsolvable 1, timeout 0, error 0, running 1; 0:00:00 elapsed, about 0:00:00 left' err.txt &&
  tail -1 err.txt | grep -qxE '\[2/2\] solved 0, unsolvable 1, timeout 1, error 0, running 0; 0:00:0[12] elapsed, about 0:00:00 left' ||
  { echo "progress lines with times:"; cat err.txt; fail=1; }

# Inputs without end.
cap="it is larger than 16 MiB"
check "sokoverify level file" 1 "sokoverify: cannot read /dev/zero: $cap" "$verify" /dev/zero 1 R
check "sokoverify solution" 1 "sokoverify: cannot read /dev/zero: $cap" "$verify" two.xsb 1 @/dev/zero
check "sokoverify standard input" 1 "sokoverify: cannot read standard input: $cap" "$verify" two.xsb 1 @- < /dev/zero
check "sokoconvert" 1 "sokoconvert: cannot read /dev/zero: $cap" "$convert" /dev/zero out.levels
check "sokobatch" 1 "sokobatch: cannot read /dev/zero: $cap" "$batch" /dev/zero --solver "$fake"
check "sokobatch --merge" 1 "sokobatch: cannot read /dev/zero: $cap" "$batch" --merge two.tsv /dev/zero
head -c 1000001 /dev/zero | tr '\0' '\n' > lines.txt
check "sokobatch, too many lines" 1 "sokobatch: cannot read lines.txt: it has more than 1000000 lines" "$batch" lines.txt --solver "$fake"

# sokoconvert never writes over its input, whatever the name.
cp two.xsb in.xsb
ln -s in.xsb link.xsb
ln in.xsb hard.xsb
for out in in.xsb ./in.xsb link.xsb hard.xsb "$work/in.xsb"; do
  check "sokoconvert onto $out" 1 "sokoconvert: the output $out is the input in.xsb" "$convert" in.xsb "$out"
done
check "sokoconvert from a link" 1 "sokoconvert: the output in.xsb is the input link.xsb" "$convert" link.xsb in.xsb
cmp -s two.xsb in.xsb || { echo "sokoconvert changed its input"; fail=1; }

# sokobatch: outputs refused before a solver runs.
ln -s r.tsv link.tsv
mkdir folder
rm -f ran.txt
solver=$work/marking_solver.sh
check "two outputs" 1 "sokobatch: the solutions file out.txt and the report out.txt are one file" \
  "$batch" two.xsb --solver "$solver" --solutions out.txt --report out.txt
check "two outputs through ./" 1 "sokobatch: the solutions file ./new.txt and the report new.txt are one file" \
  "$batch" two.xsb --solver "$solver" --solutions ./new.txt --report new.txt
check "two outputs through a link" 1 "sokobatch: the solutions file r.tsv and the report link.tsv are one file" \
  "$batch" two.xsb --solver "$solver" --solutions r.tsv --report link.tsv
check "two outputs of a merge" 1 "sokobatch: the solutions file folder/../m.txt and the report m.txt are one file" \
  "$batch" --merge two.tsv --solutions folder/../m.txt --report m.txt
check "solutions in no folder" 1 "sokobatch: cannot create nofolder/s.txt: No such file or directory" \
  "$batch" two.xsb --solver "$solver" --solutions nofolder/s.txt
check "report in no folder" 1 "sokobatch: cannot create nofolder/r.tsv: No such file or directory" \
  "$batch" two.xsb --solver "$solver" --report nofolder/r.tsv
check "report is a folder" 1 "sokobatch: cannot write folder: Is a directory" \
  "$batch" two.xsb --solver "$solver" --report folder
check "merge report in no folder" 1 "sokobatch: cannot create nofolder/r.tsv: No such file or directory" \
  "$batch" --merge two.tsv --report nofolder/r.tsv
check "collection over the level file" 1 "sokobatch: the collection with solutions ./two.xsb is the level file" \
  "$batch" two.xsb --solver "$solver" --sok ./two.xsb
check "page over the collection of a merge" 1 "sokobatch: the page two.xsb is the level file" \
  "$batch" --merge two.tsv --verify two.xsb --html two.xsb
[ -e ran.txt ] && { echo "a solver ran before the outputs were refused"; fail=1; }
ls | grep -q '\.tmp' && { echo "temporary files left:"; ls; fail=1; }
# Two outputs on one device are fine.
check "both to /dev/null" 0 "" "$batch" two.xsb --solver "$fake" --quiet --solutions /dev/null --report /dev/null > /dev/null
exit $fail
