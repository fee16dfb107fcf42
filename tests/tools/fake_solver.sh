#!/usr/bin/env bash
# Stands in for the solver in the batch cases: what it does depends on the
# board number, its second word. Boards 1, 6, 7 and 10 of boards.levels are
# real boards, so the solutions reported for them can be replayed.
board=$2
stats() {
  printf 'Searched %s nodes, Used 3 and reused 0 hash entries !\n' "$1"
  printf 'Hit 0 old, got 0 cutoffs and 0 researches !\n'
  printf 'Locked block formation testing caused cutoff 0 times !\n'
}
case $board in
  1) printf '\nSolution: R !\nSolved with 1 moves and 1 pushes !\n'; stats 2 ;;
  2) printf '***** This map can NOT be solved ! *****\n'; stats 7 ;;
  3) exec sleep 30 ;;                 # ends at SIGTERM
  4) trap '' TERM; sleep 30 ;;        # needs SIGKILL, for itself and its child
  5) echo 'More boxes than targets !' >&2; exit 1 ;;
  6) printf '\nSolution: L !\nSolved with 1 moves and 1 pushes !\n'; stats 2 ;;
  7) printf 'Already solved !\n' ;;
  8) kill -USR1 $$ ;;
  9) echo "args: $*" >&2; exit 2 ;;
  10) printf '\nSolution: rRR !\nSolved with 2 moves and 2 pushes !\n'; stats 4 ;;
  11) echo "CPU limit $(ulimit -St) s, hard $(ulimit -Ht) s" >&2; exit 2 ;;
  *) echo "no board $board" >&2; exit 1 ;;
esac
