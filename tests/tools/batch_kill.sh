#!/usr/bin/env bash
# A batch killed outright (SIGKILL, which it cannot catch) leaves no solver
# running: each dies with its parent. The scratch folder it leaves behind
# goes at the next batch over a collection, while a live batch's folder
# stays. Solvers: the stand-in (board 3 sleeps until it is ended) and the
# real one on a board it takes long over.
set -u
batch=$1
fake=$2
solver=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
mkdir tmp
for n in 1 2 3; do printf '; %s\n#####\n#@$.#\n#####\n\n' "$n"; done > three.xsb
cat > hard.xsb <<'LEVELS'
; A wide room that the solver takes long over
############
#          #
# $ $ $ $  #
#  $ $ $ $ #
# $ $ $ $  #
#          #
# ......   #
# ...@...  #
############

; Another
#####
#@$.#
#####
LEVELS
fail=0

# The processes a batch has started, once it has started n of them.
children_of() {
  local pid=$1 n=$2 kids=
  for _ in $(seq 200); do
    kids=$(pgrep -P "$pid" | tr '\n' ' ')
    [ "$(wc -w <<< "$kids")" -ge "$n" ] && break
    sleep 0.05
  done
  echo "$kids"
}
# Whether a process is there and not a zombie waiting to be reaped.
alive() { [ -r "/proc/$1/stat" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; }

run_and_kill() {  # name, then the batch's words
  local name=$1
  shift
  TMPDIR=$work/tmp "$batch" "$@" --quiet > /dev/null 2>&1 &
  local pid=$!
  local kids
  kids=$(children_of "$pid" 1)
  [ -n "$kids" ] || { echo "$name: no solver started"; fail=1; }
  sleep 0.3
  kill -KILL "$pid"
  wait "$pid" 2> /dev/null
  for _ in $(seq 40); do
    local left=
    for k in $kids; do alive "$k" && left="$left $k"; done
    [ -z "$left" ] && break
    sleep 0.05
  done
  if [ -n "$left" ]; then
    echo "$name: solvers still running after SIGKILL:$left"; ps -o pid,ppid,stat,args -p "$(echo $left | tr " " ,)"
    kill -KILL $left 2> /dev/null
    fail=1
  fi
}

run_and_kill "stand-in solver" three.xsb 3 --solver "$fake"
first=$(ls tmp)
[ "$(wc -w <<< "$first")" = 1 ] || { echo "expected the killed batch's folder in TMPDIR:"; ls -la tmp; fail=1; }
# The next batch removes the folder the killed one left.
run_and_kill "real solver" hard.xsb 1 1 --solver "$solver" --time 60
second=$(ls tmp)
[ "$(wc -w <<< "$second")" = 1 ] && [ "$second" != "$first" ] ||
  { echo "expected only the second killed batch's folder in TMPDIR (the first was $first):"; ls -la tmp; fail=1; }

# A live batch keeps its folder while the next one cleans the two stale ones.
TMPDIR=$work/tmp "$batch" three.xsb 3 --solver "$fake" --quiet > /dev/null 2>&1 &
live=$!
children_of "$live" 1 > /dev/null
TMPDIR=$work/tmp "$batch" three.xsb 1 1 --solver "$fake" --quiet > out.txt 2>&1 || { echo "the next batch failed:"; cat out.txt; fail=1; }
[ "$(ls tmp | wc -l)" = 1 ] || { echo "expected only the live batch's folder in TMPDIR:"; ls -la tmp; fail=1; }
kill -TERM "$live"
wait "$live"
[ -z "$(ls tmp)" ] || { echo "left behind in TMPDIR:"; ls -la tmp; fail=1; }
exit $fail
