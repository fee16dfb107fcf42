#!/usr/bin/env bash
# Runs one command-line case of a companion tool: the tool runs in a scratch
# copy of the case folder with the words of `args` (one per line; @LEVELS@
# stands for the shared levels folder, @FAKE_SOLVER@ for the stand-in solver)
# and standard input from `stdin` when present. Its standard output, standard
# error (with the levels folder written back as @LEVELS@) and exit status must
# equal `stdout`, `stderr` and `status` (missing: empty, 0); files under
# `expected_files/` must exist with the same contents, and the paths listed
# in `absent` must not exist. The tool gets a private TMPDIR, which must be
# empty again when it ends. Exit 77 (skipped) when a case needs the shared
# levels and they are absent.
set -u
exe=$1
case_dir=$2
levels=$3
fake=$4
work=$(mktemp -d)
tmp=$(mktemp -d)
trap 'rm -rf "$work" "$tmp"' EXIT
cp -R "$case_dir"/. "$work"/
cd "$work" || exit 2
args=()
while IFS= read -r line || [ -n "$line" ]; do
  if [[ $line == *@LEVELS@* ]] && [ ! -d "$levels" ]; then
    echo "skipped: $levels is absent"
    exit 77
  fi
  line=${line//@LEVELS@/$levels}
  line=${line//@FAKE_SOLVER@/$fake}
  args+=("$line")
done < args
input=/dev/null
[ -f stdin ] && input=stdin
TMPDIR=$tmp "$exe" "${args[@]}" < "$input" > actual_stdout 2> actual_stderr
status=$?
for f in actual_stdout actual_stderr; do
  LEVELS="$levels" perl -pi -e 's/\Q$ENV{LEVELS}\E/\@LEVELS\@/g' "$f"
done
fail=0
expect() { if [ -f "$case_dir/$1" ]; then cat "$case_dir/$1"; fi; }
if ! cmp -s <(expect stdout) actual_stdout; then
  echo "standard output differs:"; diff <(expect stdout) actual_stdout | cat -A | head -40; fail=1
fi
if ! cmp -s <(expect stderr) actual_stderr; then
  echo "standard error differs:"; diff <(expect stderr) actual_stderr | cat -A | head -40; fail=1
fi
want=0
[ -f "$case_dir/status" ] && want=$(tr -d '[:space:]' < "$case_dir/status")
if [ "$status" != "$want" ]; then
  echo "exit status $status, expected $want"; fail=1
fi
if [ -d "$case_dir/expected_files" ]; then
  while IFS= read -r f; do
    rel=${f#"$case_dir/expected_files/"}
    if ! cmp -s "$f" "$work/$rel"; then
      echo "file $rel differs or is missing"; fail=1
      [ -f "$work/$rel" ] && diff "$f" "$work/$rel" | cat -A | head -20
    fi
  done < <(find "$case_dir/expected_files" -type f)
fi
if [ -f "$case_dir/absent" ]; then
  while IFS= read -r rel || [ -n "$rel" ]; do
    [ -z "$rel" ] && continue
    if compgen -G "$work/$rel" > /dev/null; then echo "$rel should not exist"; fail=1; fi
  done < "$case_dir/absent"
fi
if [ -n "$(ls -A "$tmp")" ]; then
  echo "left behind in TMPDIR:"; ls -lA "$tmp"; fail=1
fi
exit $fail
