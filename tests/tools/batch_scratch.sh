#!/usr/bin/env bash
# A batch over a collection solves it through a converted copy in a private
# folder under TMPDIR; the folder is gone when the batch ends, also when
# SIGINT or SIGTERM stops it while a solver runs (board 3 of the stand-in
# solver sleeps until it is ended).
set -u
batch=$1
fake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
mkdir tmp
for n in 1 2 3; do printf '; %s\n#####\n#@$.#\n#####\n\n' "$n"; done > three.xsb
fail=0

for sig in INT TERM; do
  TMPDIR=$work/tmp "$batch" three.xsb 3 --solver "$fake" --quiet > out.txt 2> err.txt &
  pid=$!
  # Wait for the converted copy, then give the solver a moment to start.
  for _ in $(seq 100); do
    compgen -G "tmp/sokobatch.*/three.levels" > /dev/null && break
    sleep 0.05
  done
  compgen -G "tmp/sokobatch.*/three.levels" > /dev/null || { echo "SIG$sig: no converted copy in TMPDIR"; fail=1; }
  sleep 0.3
  kill -s "$sig" "$pid"
  wait "$pid"
  status=$?
  [ "$status" = 1 ] || { echo "SIG$sig: exit status $status, expected 1"; fail=1; }
  [ "$(cat err.txt)" = "sokobatch: stopped by signal $(kill -l "$sig")" ] || { echo "SIG$sig: standard error:"; cat err.txt; fail=1; }
  [ -s out.txt ] && { echo "SIG$sig: a table after the stop:"; cat out.txt; fail=1; }
  [ -e three.solutions ] && { echo "SIG$sig: a solutions file after the stop"; fail=1; }
  if [ -n "$(ls -A tmp)" ]; then echo "SIG$sig: left behind:"; ls -laR tmp; fail=1; rm -rf tmp/*; fi
done
exit $fail
