#!/usr/bin/env bash
# Solves every board of a level file with a time limit per board, up to
# JOBS at a time, and writes one tab-separated line per board:
#   board  status  pushes  moves  nodes  seconds  solution
# status is "solved", "unsolvable", "timeout" or "error". The last line
# counts the solved boards.
# Usage: bench/collection.sh <sokosolve> <level file> <seconds> [options...]
# e.g.   JOBS=4 bench/collection.sh build/sokosolve ../shared/levels/microban.levels 10 -a
set -u
exe=$1 levels=$2 limit=$3
shift 3
jobs=${JOBS:-4}
one() {
    local exe=$1 levels=$2 limit=$3 board=$4
    shift 4
    local start end out status
    start=$(date +%s.%N)
    out=$(timeout "$limit" "$exe" "$levels" "$board" -q -t -h "$@" 2>&1)
    status=$?
    end=$(date +%s.%N)
    local secs pushes moves nodes text state
    secs=$(echo "$end - $start" | bc)
    pushes=$(sed -n 's/^Solved with \([0-9]*\) moves and \([0-9]*\) pushes !$/\2/p' <<<"$out")
    moves=$(sed -n 's/^Solved with \([0-9]*\) moves and \([0-9]*\) pushes !$/\1/p' <<<"$out")
    nodes=$(sed -n 's/^Searched \([0-9]*\) nodes.*/\1/p' <<<"$out")
    text=$(sed -n 's/^Solution: \(.*\) !$/\1/p' <<<"$out")
    if [ -n "$pushes" ]; then state=solved
    elif grep -q "can NOT be solved" <<<"$out"; then state=unsolvable
    elif [ "$status" = 124 ]; then state=timeout
    else state=error
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%.3f\t%s\n' "$board" "$state" "${pushes:--}" "${moves:--}" "${nodes:--}" "$secs" "${text:--}"
}
export -f one
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
sed -n 's/^> *\([0-9][0-9]*\).*/\1/p' "$levels" |
    xargs -P "$jobs" -I{} bash -c 'one "$@"' _ "$exe" "$levels" "$limit" {} "$@" |
    sort -n > "$tmp"
cat "$tmp"
printf 'solved\t%d\tof\t%d\n' "$(awk -F'\t' '$2=="solved"' "$tmp" | wc -l)" "$(wc -l < "$tmp")"
