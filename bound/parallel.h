// The pruned push and move searches on several processors (-j): each
// iteration is split into the positions a few pushes from the start, or
// the nodes the fringe keeps waiting, searched depth first by worker
// processes that share the table; the iteration ends when all of them are
// done, so that the limits stay those of one search. The fringe serves
// the first iterations: in the moves mode while it has room, in the pushes
// mode until one grows long, when a crew of workers grows it together.
#pragma once

#include <cstdint>

#include "search/search.h"

namespace soko {

// Workers of the pruned pushes search (-j); 1: the search of one processor.
extern int search_threads;
// The nodes after which an iteration of the pushes mode's fringe stops,
// leaving the rest of it and the later ones to the workers (0: never);
// settable for tests.
extern uint64_t fringe_split_nodes;
// Whether, in the pushes mode, a crew of workers grows the fringe once it
// stops (else they search depth first below its nodes); settable for tests.
extern bool fringe_crew;
// The fringe's nodes expanded in the process that splits because their
// tasks had searched the most in the iteration before, over the program's
// life.
extern uint64_t large_tasks_expanded;
// The most workers: one per processor, at least 1.
int processor_count();

// One iteration of the pruned pushes search with search_threads workers,
// like search_bounded_pushes: 1 with the solution in the solution text and
// the man on the square of the first push, 0 when none lies within the
// limit (bound_cut_limit the next one), -1 when a worker could not search
// (no room, or it died).
int search_parallel_pushes(int remaining);

// The same for the pruned moves search, like search_bounded_moves: the
// solution in the slots of the moves mode.
int search_parallel_moves(int remaining);

// What the workers did over the run, for -h.
constexpr int MOST_THREADS = 256;
struct WorkerTotals {
    uint64_t nodes;
    uint64_t tasks;
    uint64_t busy_millis;
};
extern WorkerTotals worker_totals[MOST_THREADS];
extern uint64_t parallel_millis;  // wall time of the split iterations
extern uint64_t parallel_tasks;   // positions handed out
extern uint64_t split_millis;     // wall time of making them

// While set, the pruned moves search goes on with the fringe but never
// depth first: FRINGE_GONE when the fringe cannot serve the iteration
// (full, or no room), FRINGE_SOLVED when a push from a fringe node solves
// the board within the limit: the node and the push are then
// fringe_solved_node and fringe_solved_push.
extern int fringe_first;
constexpr int FRINGE_GONE = -2, FRINGE_SOLVED = 2;
// The pushes mode's: the fringe stopped after fringe_pause_after nodes,
// whole, the rest of the iteration waiting in its lists.
constexpr int FRINGE_PAUSED = 3;
extern int fringe_solved_node;
extern PushCode fringe_solved_push;

// Set in a worker that searches from fringe nodes (pushes mode): a
// position the fringe reached with fewer pushes than the task's node's
// (fringe_task_moves) and those made since, or with as many unless it is
// the task's node (fringe_task_node), is cut: the tasks of the iteration
// search from every node kept beyond it.
extern bool fringe_tasks;
extern int fringe_task_moves, fringe_task_node;
// Set where the square marks are kept with the board: the pruned pushes
// search then does not make them anew.
extern bool marks_kept;
// Writes, in front of the text from solution_pos + 1 on, the pushes from
// the start to fringe node with the man's walks between them, leaving the
// start on the board and the man on the square of the first push; 0 when
// out of room or the chain does not check out.
int fringe_chain_text(int node, int limit);
// The square the man stands on at fringe node: behind the box the push
// from its parent moved (start_man at the start). The node is left on the
// board, with its square marks.
int fringe_node_man(int node, int start_man);
// Expands the waiting fringe nodes (count of them, each within the limit)
// as the fringe's iteration would, their children kept waiting in their
// place, while more than fringe_room_left bytes are left to it; a node of
// fewer than two boxes off their targets, whose child may solve the
// board, is left as it is. The start position is placed again. The
// nodes expanded, -1 when the fringe is full (the node it was expanding
// waits again, with its children kept so far).
extern uint64_t fringe_room_left;
int expand_fringe_nodes(const int *nodes, int count, int limit);
// One iteration of a worker of the crew that grows the fringe together
// (fringe_crew_iteration), the start position on the board: 1 with the
// solution's text from the start written as the fringe's is, 0 when none
// lies within the limit (bound_cut_limit the next one), -1 when the
// fringe is full, -2 when another worker's end stopped it, -3 when its
// solution could not be read or there was no room.
int fringe_part_iteration(int limit);

namespace bound_detail {
// Lent to the split by the moves search (moves.cpp): the pushes of the
// position with the man on man, in the order the search tries them, with
// the walks before them (the step lists' room of level 0 is used); and the
// walk and push written into the solution slots from remaining down, its
// walk's length returned (-1, nothing written, when the push cannot be made
// or its walk and itself do not fit in the slots).
int split_steps(int man, PushCode *codes, uint16_t *walks);
int write_split_push(int man, PushCode push, int remaining);
}  // namespace bound_detail

}  // namespace soko
