// The state of the lower bound along the search's line: the boxes by
// number, the boxes frozen on targets, the bounds of box placements met
// before, and the bound of a child; the preparation for a board.
#include <cstdlib>

#include "bound/bound.h"
#include "bound/conflicts.h"
#include "bound/corral_dead.h"
#include "bound/groups.h"
#include "bound/internal.h"
#include "bound/perimeter.h"
#include "bound/patterns.h"
#include "bound/penalties.h"
#include "bound/rooms.h"
#include "bound/tunnels.h"
#include "common/alloc.h"
#include "hash/keys.h"

namespace soko {

uint64_t bound_cutoffs = 0;
int bound_cut_limit = BOUND_INFINITE;
int bound_check_table = 0;

namespace bound_detail {

int16_t box_at[GRID_SIZE];
int32_t box_square[GRID_SIZE + 1];
namespace {
BoundMemo fallback_bound_memo[1];
uint64_t bound_memo_budget = 0;
void *bound_memo_block = nullptr;
}  // namespace
BoundMemo *bound_memo = fallback_bound_memo;
uint32_t bound_memo_mask = 0;
bool busy_board = false;
uint32_t bound_generation = 0;


namespace {
// The memo for the budget, made once for it; its entries of older
// generations count as empty.
void allocate_bound_memo() {
    if (bound_memo_budget == bound_budget()) return;
    bound_memo_budget = bound_budget();
    std::free(bound_memo_block);
    bound_memo = fallback_bound_memo;
    bound_memo_mask = 0;
    uint64_t entries = bound_memo_items();
    if (entries > (uint64_t{1} << 31)) entries = uint64_t{1} << 31;
    bound_memo_block = entries > 1 ? budget_alloc(&entries, sizeof(BoundMemo), 2) : nullptr;
    if (bound_memo_block != nullptr) {
        bound_memo = static_cast<BoundMemo *>(bound_memo_block);
        bound_memo_mask = static_cast<uint32_t>(entries - 1);
    }
}
}  // namespace

// Boxes frozen on targets on the current line: they never move again, so
// the distances of the others are those with walls on their squares.
uint8_t in_frozen[GRID_SIZE];
int32_t frozen_list[GRID_SIZE];
int frozen_count = 0;
uint64_t frozen_key = 0;
int32_t frozen_found[GRID_SIZE];

// Adds the boxes to the frozen ones; returns how many were new.
int add_frozen(const int32_t *squares, int count) {
    int added = 0;
    for (int i = 0; i < count; ++i) {
        const int q = squares[i];
        if (in_frozen[q]) continue;
        in_frozen[q] = 1;
        frozen_list[frozen_count++] = q;
        frozen_key ^= box_keys[q];
        ++added;
    }
    return added;
}

void drop_frozen(int added) {
    for (int i = 0; i < added; ++i) {
        const int q = frozen_list[--frozen_count];
        in_frozen[q] = 0;
        frozen_key ^= box_keys[q];
    }
}

void freeze_on_targets() {
    drop_frozen(frozen_count);
    for (int i = 1; i <= box_count; ++i) {
        const int q = box_square[i];
        int count;
        if (board[q] == CELL_BOX_ON_TARGET && !in_frozen[q] && freeze_test(q, frozen_found, &count) == 2)
            add_frozen(frozen_found, count);
    }
}

const uint16_t *position_table() {
    freeze_on_targets();
    const uint16_t *table = frozen_count > 0 ? frozen_table(frozen_list, frozen_count, frozen_key) : nullptr;
    return table != nullptr ? table : plain_table();
}

int with_penalties(int bound, const uint16_t *table);

int start_frozen(int bound) {
    if (bound >= BOUND_INFINITE) {
        drop_frozen(frozen_count);
        return bound;
    }
    freeze_on_targets();
    if (frozen_count == 0) return bound;
    const Matching root = level_matching(0);
    const int matching = solve_with_frozen(root, root);
    return with_penalties(matching, *root.table);
}

// The matching of child with the frozen boxes' table, after new ones froze.
int solve_with_frozen(const Matching &parent, const Matching &child) {
    const uint16_t *table = bound_detail::frozen_table(frozen_list, frozen_count, frozen_key);
    return bound_detail::refit_matching(parent, child, table != nullptr ? table : *parent.table);
}

// The penalties of the position, counted when they raise a bound.
// BOUND_INFINITE when a group of them is dead.
int penalty_of_position(const uint16_t *table) {
    const int penalty = position_penalty(table);
    if (penalty > 0 && penalty < BOUND_INFINITE) ++penalty_raises;
    return penalty;
}

// The bound with the penalties on top, infinite when they say dead; the
// rooms' bound when it is larger.
int with_penalties(int bound, const uint16_t *table) {
    if (bound >= BOUND_INFINITE) return bound;
    const int penalty = penalty_of_position(table);
    if (penalty >= BOUND_INFINITE) return BOUND_INFINITE;
    const int rooms = rooms_bound();
    if (rooms > bound + penalty) {
        ++room_raises;
        return rooms;
    }
    return bound + penalty;
}

ChildBound child_bound(const Matching &parent, const Matching &child, int moved, int dest, uint64_t key,
                       uint32_t check) {
    ChildBound out{0, 0, false, false};
    BoundMemo &known = bound_memo_at(key);
    int frozen_boxes;
    const int freeze = freeze_test(dest, frozen_found, &frozen_boxes);
    if (freeze == 1) {
        out.bound = BOUND_INFINITE;
        out.dead = true;
    } else if (freeze == 2 && (out.added = add_frozen(frozen_found, frozen_boxes)) > 0) {
        if (pattern_dead(dest)) {
            out.bound = BOUND_INFINITE;
        } else {
            const int matching = solve_with_frozen(parent, child);
            if (matching < BOUND_INFINITE) conflicts_find(child, moved);
            out.bound = with_penalties(matching, *child.table);
        }
        bound_memo_keep(known, key, check, out.bound);
    } else if (bound_memo_holds(known, key, check)) {
        out.bound = known.bound;
        out.known = true;
    } else {
        // A dead pattern is kept in the memo as an infinite bound.
        out.bound = pattern_dead(dest) ? BOUND_INFINITE : repair_matching(parent, child, moved);
        if (out.bound < BOUND_INFINITE) conflicts_find(child, moved);
        out.bound = with_penalties(out.bound, *child.table);
        bound_memo_keep(known, key, check, out.bound);
    }
    return out;
}

void boxes_from_board() {
    int number = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (board[s] == CELL_BOX || board[s] == CELL_BOX_ON_TARGET) {
                ++number;
                box_at[s] = static_cast<int16_t>(number);
                box_square[number] = s;
            }
        }
}

}  // namespace bound_detail

int bound_prepare() {
    bound_detail::allocate_bound_memo();
    ++bound_detail::bound_generation;
    if (bound_detail::distances_prepare() != 0) return 1;
    if (bound_detail::rooms_prepare() != 0) return 1;
    // The placements of the boxes on the squares that may hold one.
    int allowed = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) allowed += box_allowed[square_index(r, c)] != 0;
    double placements = 1;
    for (int j = 1; j <= box_count && placements < 4096; ++j) placements = placements * (allowed - j + 1) / j;
    bound_detail::busy_board = placements >= 4096;
    if (bound_detail::busy_board)
        advise_large_pages(bound_detail::bound_memo, sizeof(bound_detail::BoundMemo) * (uint64_t{bound_detail::bound_memo_mask} + 1));
    if (bound_detail::patterns_prepare() != 0) return 1;
    if (bound_detail::penalties_prepare() != 0) return 1;
    if (bound_detail::groups_prepare() != 0) return 1;
    if (bound_detail::conflicts_prepare() != 0) return 1;
    if (bound_detail::tunnels_prepare() != 0) return 1;
    if (bound_detail::corral_dead_prepare() != 0) return 1;
    bound_detail::perimeter_reset();
    bound_detail::frozen_tables_prepare();
    return bound_detail::matching_prepare();
}

int bound_reserve(int remaining, int moves) {
    if (bound_detail::reserve_levels(remaining + 2) != 0) return 1;
    return moves ? bound_detail::reserve_steps(remaining + 2) : 0;
}

int bound_of_board() {
    bound_detail::boxes_from_board();
    const bound_detail::Matching m = bound_detail::level_matching(0);
    *m.table = bound_detail::distance;
    const int bound = bound_detail::solve_matching(m);
    // The sets in the way of each box, as after a push of it.
    for (int row = 1; row <= box_count && bound < BOUND_INFINITE; ++row) bound_detail::conflicts_find(m, row);
    return bound_detail::with_penalties(bound, bound_detail::distance);
}

int bound_moves_of_board() {
    const int pushes = bound_of_board();
    if (pushes >= BOUND_INFINITE || pushes == 0) return pushes;
    return pushes + bound_detail::man_steps_to_boxes(square_index(man_row, man_col));
}

}  // namespace soko
