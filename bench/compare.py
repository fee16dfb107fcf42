#!/usr/bin/env python3
"""Compares two runs of bench/collection.sh on one collection.

Usage: bench/compare.py RUN.tsv [OTHER.tsv|-] [pushes|moves] [OPTIMAL.tsv]

Reports the boards of RUN whose count differs from the table of optimal
counts (fourth argument, e.g. ../shared/levels/microban_optimal.tsv), and
for the boards both runs solve: counts that differ, solution texts that
differ, and the total nodes and seconds of each run.
"""
import sys


def load(path):
    runs = {}
    for line in open(path):
        f = line.rstrip('\n').split('\t')
        if len(f) >= 7 and f[0].isdigit():
            runs[int(f[0])] = f
    return runs


def main():
    run = load(sys.argv[1])
    other = load(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] != '-' else {}
    mode = sys.argv[3] if len(sys.argv) > 3 else 'pushes'
    column = 2 if mode == 'pushes' else 3
    optimal = {}
    if len(sys.argv) > 4:
        for line in open(sys.argv[4]):
            f = line.rstrip('\n').split('\t')
            if f[0].isdigit():
                optimal[int(f[0])] = f[2] if mode == 'pushes' else f[4]
    solved = [b for b in run if run[b][1] == 'solved']
    wrong = [b for b in solved if optimal.get(b, '').isdigit() and int(optimal[b]) != int(run[b][column])]
    both = [b for b in solved if b in other and other[b][1] == 'solved']
    counts = [b for b in both if run[b][column] != other[b][column]]
    texts = [b for b in both if run[b][6] != other[b][6]]
    print('solved %d of %d; against the optimal table: %d wrong %s' % (len(solved), len(run), len(wrong), wrong))
    if other:
        nodes = [sum(int(r[b][4]) for b in both) for r in (run, other)]
        secs = [sum(float(r[b][5]) for b in both) for r in (run, other)]
        print('both solve %d: %d other counts %s, %d other texts of the same count' %
              (len(both), len(counts), counts, len(texts) - len(counts)))
        print('nodes %d against %d, seconds %.2f against %.2f' % (nodes[0], nodes[1], secs[0], secs[1]))


if __name__ == '__main__':
    main()
