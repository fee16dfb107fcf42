// Lower bound on the pushes still needed, and the searches pruned with it.
//
// The bound is the cost of a minimum-cost perfect matching of boxes to
// targets, each pair weighted with the fewest pushes that bring a lone box
// from its square to the target. A push moves one box, so a child's
// matching is the parent's with one row changed, repaired by one
// augmentation.
#pragma once

#include <cstdint>

namespace soko {

constexpr int BOUND_INFINITE = 0x3FFFFFFF;
constexpr uint16_t NO_DISTANCE = 0xFFFF;

// The memory the pruned searches keep beside what every limit needs (the
// distances, the matchings and lists of the levels): BOUND_BUDGET_FACTOR
// times the table's bytes (of 8-byte entries) and at least
// BOUND_SMALL_BUDGET, so that a small table leaves the fringe room enough
// to be worth keeping; under a cap on the address space at most half of
// what it leaves beside twice the table's bytes, and at least
// BOUND_LEAST_BUDGET. Set once before the table is allocated; by default
// that of the default table.
constexpr int BOUND_BUDGET_FACTOR = 64;
constexpr uint64_t BOUND_SMALL_BUDGET = uint64_t{64} << 20;
constexpr uint64_t BOUND_LEAST_BUDGET = uint64_t{4} << 20;
void set_bound_budget(uint64_t table_bytes);
uint64_t bound_budget();
// A worker of -j: its part of the budget, at least BOUND_LEAST_BUDGET.
void share_bound_budget(int parts);

// Children cut by the bound, a freeze or a dead matching; never reset.
extern uint64_t bound_cutoffs;

// Smallest pushes (moves) made + bound among the children a bounded search
// cut, or BOUND_INFINITE when it cut none; a child cut by the limit counts
// as limit + 1. Set by each call of a bounded search.
extern int bound_cut_limit;
// When set, a child cut by the bound is first looked up in the table, and
// counts in bound_cut_limit only when the table does not know it was
// searched with as much remaining: an iteration that then cuts nothing has
// seen every position it can reach.
extern int bound_check_table;

// 0: the pruned pushes search goes depth first from the start, without the
// fringe (the workers of -j search so).
extern int bound_use_fringe;

// Push distances of the prepared board (its walls, targets and
// box_allowed); 1 when out of memory. Called again for another board.
int bound_prepare();
// Fewest pushes of a lone box from the square to the target with the given
// index (targets numbered row by row), NO_DISTANCE when it cannot get there.
int bound_distance(int square, int target);
int bound_target_count();
// The bound of the current board from scratch (BOUND_INFINITE: dead).
int bound_of_board();
// The same with the man's walk to his nearest box added, for moves.
int bound_moves_of_board();

// 1 when the box just pushed onto the square is frozen with a frozen box
// off target (the position is dead).
int freeze_dead(int square);
// The same, telling more: 0 not frozen, 1 dead, 2 frozen on targets, with
// the frozen boxes (the box on the square and those holding it) in
// frozen_boxes and their number in *count.
int freeze_test(int square, int32_t *frozen_boxes, int *count);

// The room of an iteration from remaining (its matchings and, for moves,
// its lists with their walks), made before it starts: 0, or 1 after the
// allocation's message, with the room made before kept.
int bound_reserve(int remaining, int moves);
// One iteration each, like search_pushes and search_moves; -1 when the
// room of bound_reserve could not be made.
int search_bounded_pushes(int remaining);
int search_bounded_moves(int remaining);

}  // namespace soko
