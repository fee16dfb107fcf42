#!/usr/bin/env bash
# Runs one end-to-end case: the program is started as "sokosolve" in a scratch
# copy of the case folder with the words of `args` (one per line), and its
# standard output, standard error and exit status are compared byte for byte
# with `stdout`, `stderr` and `status` (missing files mean empty output, 0).
# Files under `expected_files/` must exist in the scratch folder afterwards
# with the same contents. With a `mask_times` file in the case folder, the two
# time columns of progress lines are replaced by "T" on both sides, since CPU
# times may tick over a millisecond on any run. A case whose inputs are too big
# to keep in the repository makes them with a `prepare` script, run first in
# the scratch folder.
set -u
exe=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$case_dir"/. "$work"/
cd "$work" || exit 2
if [ -f prepare ]; then
  bash prepare || { echo "prepare failed"; exit 2; }
fi
args=()
while IFS= read -r line || [ -n "$line" ]; do
  args+=("$line")
done < args
( exec -a sokosolve "$exe" "${args[@]}" ) > actual_stdout 2> actual_stderr
status=$?
fail=0
expect() { if [ -f "$case_dir/$1" ]; then cat "$case_dir/$1"; fi; }
mask() {
  if [ -f "$case_dir/mask_times" ]; then
    perl -pe 's/(^|\r) *\d+\.\d{3} +\d+\.\d{3}  /$1T  /g'
  else
    cat
  fi
}
if ! cmp -s <(expect stdout | mask) <(mask < actual_stdout); then
  echo "standard output differs:"; diff <(expect stdout | mask) <(mask < actual_stdout) | cat -A | head -40; fail=1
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
    fi
  done < <(find "$case_dir/expected_files" -type f)
fi
exit $fail
