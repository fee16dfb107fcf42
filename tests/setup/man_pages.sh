#!/usr/bin/env bash
# Each manual page renders without a single groff warning, and every option
# in the usage text of its program (what the built program prints when run
# without arguments) has an entry on the page: a line of the rendered page
# that starts with the option. Exit 77 without groff.
# Arguments: pairs of program and page.
set -u
if ! command -v groff > /dev/null; then
  echo "skipped: groff is absent"
  exit 77
fi
fail=0
while [ $# -ge 2 ]; do
  program=$1 page=$2
  shift 2
  name=$(basename "$page")
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$name: groff warns:"; echo "$warnings"; fail=1
  fi
  usage=$("$program" < /dev/null 2>&1)
  # Options are words that start with - or -- and a letter, after a blank,
  # a bracket or the start of a line.
  options=$(grep -oE '(^|[][ (,|])--?[A-Za-z][A-Za-z0-9-]*' <<< "$usage" | sed 's/^[^-]*//' | sort -u)
  if [ -z "$options" ]; then
    echo "$name: no options found in the usage text of $program:"; echo "$usage"; fail=1
  fi
  text=$(groff -man -Tascii -P-cbou "$page" 2> /dev/null)
  for opt in $options; do
    if ! grep -qE -- "^ +${opt}([^A-Za-z0-9-]|$)" <<< "$text"; then
      echo "$name: no entry for $opt, which the usage text of $(basename "$program") gives"; fail=1
    fi
  done
done
exit $fail
