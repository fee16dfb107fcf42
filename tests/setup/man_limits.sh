#!/usr/bin/env bash
# The manual page of the solver names every limit and exit status that the
# README names: each option's range from the README's option table on the
# option's entry, every number of the sections on the command line and the
# level files on the page, and each case of the README's exit status, word
# for word, under EXIT STATUS. Exit 77 without groff.
# Arguments: the README and the page.
set -u
if ! command -v groff > /dev/null; then
  echo "skipped: groff is absent"
  exit 77
fi
readme=$1 page=$2
fail=0
text=$(groff -man -Tascii -P-cbou "$page" 2> /dev/null)
# One line per paragraph of the page, blanks squeezed.
flat() { tr '\n' ' ' | tr -s ' ' | sed 's/^ //; s/ $//'; }
section() { awk -v name="$1" '/^[A-Z]/ { on = ($0 == name) ; next } on' <<< "$text"; }

# Ranges: "| `-x <bits>` | decimal | 8 to 31 | ...".
while IFS='|' read -r _ option _ range _; do
  opt=$(sed -E 's/^ *`(-[a-z]).*/\1/' <<< "$option")
  range=$(sed -E 's/^ +//; s/ +$//' <<< "$range")
  [ -z "$range" ] && continue
  entry=$(awk -v opt="$opt" '$1 == opt { on = 1; print; next } /^       -[a-z]/ || /^[A-Z]/ { on = 0 } on' <<< "$text" | flat)
  if ! grep -qF -- "$range" <<< "$entry"; then
    echo "$opt: the README gives the range $range, the page's entry does not: $entry"; fail=1
  fi
done < <(grep -E '^\| `-[a-z]' "$readme")

# Numbers of the command line and the level files.
numbers=$(awk '/^## Command line/,/^## The lower bound/; /^## Level files/,/^## What is printed/' "$readme" |
  grep -oE '\b[0-9]+\b' | sort -u)
for n in $numbers; do
  if ! grep -qE "(^|[^0-9])$n([^0-9]|$)" <<< "$text"; then
    echo "the README names $n, the page does not"; fail=1
  fi
done

# Exit status: the cases of 0 and of 1, as the README lists them.
status=$(awk '/^## Exit status/ { on = 1; next } /^## / { on = 0 } on' "$readme" | flat | tr -d '`')
page_status=$(section "EXIT STATUS" | flat)
cases() {
  # Splits at commas outside parentheses and at "and"/"or" before the last.
  awk '{ depth = 0; item = "";
         for (i = 1; i <= length($0); ++i) { ch = substr($0, i, 1);
           if (ch == "(") depth++; if (ch == ")") depth--;
           if (ch == "," && depth == 0) { print item; item = "" } else item = item ch }
         print item }' | sed -E 's/^ +//; s/^(and|or) //; s/[.;]$//; s/ +$//'
}
zero=$(sed -E 's/^0 (.*); 1 on any error: .*/\1/' <<< "$status")
one=$(sed -E 's/.*; 1 on any error: //' <<< "$status")
while IFS= read -r c; do
  [ -z "$c" ] && continue
  if ! grep -qiF -- "$c" <<< "$page_status"; then
    echo "exit status: the README names \"$c\", EXIT STATUS on the page does not"; fail=1
  fi
done < <( { cases <<< "$zero"; cases <<< "$one"; } )
exit $fail
