// The fringe of the bounded searches: the positions an iteration did not
// expand because their moves (pushes) made + bound exceed its limit, kept
// for the next iteration, with every position met so far and the fewest
// moves (pushes) it was reached with. One iteration then expands, in the
// order of the depth-first search, only what lies within its limit and was
// not expanded before with as few moves made.
#pragma once

#include <cstddef>
#include <cstdint>

namespace soko {
namespace fringe_detail {

struct FringeNode {
    uint64_t key;    // of the boxes
    uint32_t check;  // of the boxes, the search's own
    int32_t moves;   // made
    int32_t bound;   // of the moves still needed
    int32_t prev, next;
    int32_t parent;  // the node it was reached from with its moves, NIL for the start
    int16_t row;     // the box number that moved from the parent
    uint16_t man;    // his square; beyond the grid: another name the search gives
    uint8_t list;    // 0: none, else the list it is in
};
constexpr int NIL = -1;
// The lists: the nodes to expand in this iteration, and those that wait
// for a later one, in one of two lists that take turns (fringe_later).
// An iteration walks the waiting ones once, from the head of their list,
// those that still wait going on to the other list in the same order; the
// nodes kept in its breadth-first walk wait in a list of their own.
constexpr int NOW = 1, LATER_ONE = 2, LATER_TWO = 3, BROAD = 4, LISTS = 5;
extern int fringe_later;

extern FringeNode *fringe;
// In a worker of a crew they lie in memory shared with the others, who
// may take nodes from them.
extern int *fringe_head, *fringe_tail;
extern int *fringe_count;  // the nodes in each list

void fringe_unlink(int i);
void fringe_append(int list, int i);
void fringe_insert_after(int after, int i);
// The slot of a position in the index; *found is its node or NIL.
uint64_t *fringe_slot(uint64_t key, uint32_t check, uint16_t man, int *found);
// Starts loading the index where fringe_slot looks first.
void fringe_prefetch(uint64_t key, uint16_t man);
// Then, with the index loaded, starts loading the node found there first
// when it may be this position.
void fringe_prefetch_node(uint64_t key, uint32_t check, uint16_t man);
// Whether the fringe holds the position, reached with at most made moves.
bool fringe_holds(uint64_t key, uint32_t check, uint16_t man, int made);
// A new node in an empty slot, with the boxes as box_square holds them;
// NIL when full.
int fringe_add(uint64_t *slot, uint64_t key, uint32_t check, int man, int moves, int bound, int parent, int row);
// Node i reached with fewer moves from parent, whose box row moved: the
// boxes as box_square holds them now.
void fringe_reparent(int i, int moves, int parent, int row);
// A child with a finite bound, reached from node parent with made moves
// (box row moved): kept when it is new or reached with fewer moves than
// before, after *last in this iteration's order when made + bound is within
// the limit (it becomes *last), else for a later one, lowering *next_limit.
// -1 when the fringe is full, else 0.
int fringe_keep(uint64_t key, uint32_t check, int man, int made, int bound, int parent, int moved, int limit,
                int *last, int *next_limit);
// The matching of level 0 for node i, placed on the board: repaired from
// its parent's when that is still kept and made with the same distances,
// else solved; kept in turn for its children. Its cost (BOUND_INFINITE:
// dead), with the boxes frozen on targets counted as walls.
int node_matching(int i);
// While less than half the room is used, the children beyond the limit
// are kept; after that a node keeps only those within the limit and comes
// back itself for the others.
bool fringe_roomy();
// Puts node i's boxes on the board in place of those of the node placed
// before (square marks too when marks is set), with hash_key, the box
// numbers, boxes_on_target and the man.
void place_node(int i, bool marks);

// Whether the search of kind (1 pushes, 2 moves) goes on with the fringe
// of its last iteration: the same start position and distances and a
// larger limit. Else a new fringe is started with the start position as
// node 0 (the board holding it); 0 when there is no room for one.
int fringe_continue(int kind, uint64_t root_key, int limit, uint64_t key, uint32_t check, int man, int bound);
// Expands node i (its moves made + bound within the limit): 1 when a
// solution lies within the limit, -1 when the fringe is full, 2 when the
// node turns out to be beyond the limit after all (its bound raised), else
// 0; what it keeps for the next iteration lowers *next_limit.
using Expand = int (*)(int i, int limit, int *next_limit);
// One iteration: 1 when a solution lies within the limit, -1 when the
// fringe is full, FRINGE_PAUSE with the nodes still to expand in the
// lists once fringe_pause_after nodes (0: never) are expanded and
// fringe_pause_width wait in the iteration's list (the nodes after the
// first walked breadth first, at most four times as many), else 0;
// *next_limit is the smallest moves made + bound kept for the next
// (BOUND_INFINITE for none).
constexpr int FRINGE_PAUSE = 3;
extern uint64_t fringe_pause_after;
extern int fringe_pause_width;
int fringe_iteration(int limit, Expand expand, int *next_limit);
// Expands node i, which stands in NOW so that its children within the
// limit follow it, and takes it out of the lists; a node whose bound
// turns out beyond the limit waits again, lowering *next_limit, and gives
// 0. Else the expansion's result.
int fringe_expand_in_place(int i, int limit, Expand expand, int *next_limit);
// Before nodes are expanded outside an iteration: level 0's matching may
// hold anything.
void fringe_forget_matching();
// The nodes the fringe holds: a node kept anew takes the next number.
int fringe_nodes();
// The most bytes that keeping nodes more nodes adds to fringe_used_bytes()
// (their boxes, and the index when it would double).
size_t fringe_growth_bytes(int nodes);
// After an iteration ran out of room: the depth-first search takes over
// for the rest of the run, which is said once.
void fringe_give_up();
// A full fringe of the pushes mode, at the limit it filled in, gives its
// memory to the table, and each node enters the table as a position
// searched with the pushes the limit leaves it, less one: the depth-first
// search of the limit then still cuts a position that the fringe reached
// with fewer pushes (no shortest solution passes there), and later ones
// those it reached with fewer by more than the limits grew.
void fringe_to_table(int limit);
// Whether the fringe filled in this run and still holds its memory.
bool fringe_filled();
// The bytes the fringe asks for: half the budget.
size_t fringe_room_bytes();
// The bytes its nodes and the part of its index in use fill.
size_t fringe_used_bytes();
// Gives the fringe's memory back, its bytes returned; the next run that
// needs it allocates it again.
size_t fringe_release();
// Whether the fringe's stores of the next run lie in memory shared with
// workers that may grow it together (-j).
void fringe_set_shared(bool shared);
// Before such workers start: the index at its full size, and the waiting
// nodes dealt out to parts lists in turn, in the lists' order; the nodes
// dealt, -1 (nothing done) when the stores are not shared.
int fringe_deal(int parts);
// In worker part, once forked: its lists are those it was dealt, its new
// nodes numbered with the others', a node that lost its slot to the same
// position reached with fewer pushes dropped as it comes. The nodes dealt.
int fringe_take_part(int part);
// Before the crew's iteration: all its workers busy.
void fringe_crew_ready(int parts);
// A worker's iteration: as fringe_iteration, but once its own lists are
// done it takes half of the longest list of another worker, till no worker
// has any left; one that solved the board, or ran out of room, stops the
// others' (their result is then -2).
int fringe_crew_iteration(int limit, Expand expand, int *next_limit);
// The memory for the fringe (0: half the budget), settable for tests.
void set_fringe_bytes(size_t bytes);

}  // namespace fringe_detail
}  // namespace soko
