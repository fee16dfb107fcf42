// What the bounded searches share: the squares and their push distances,
// the boxes by number, the matching of each push level and its repair after
// one box moved, the boxes frozen on targets on the current line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "bound/bound.h"
#include "search/search.h"

namespace soko {
namespace bound_detail {

// The largest power of two of items of size bytes that fit in the given
// sixty-fourths of the budget; 0 when not one does (budget.cpp).
uint64_t budget_items(int sixty_fourths, size_t size);
// Zeroed room for *count items, or for half as many, and so on down to
// least, with spare bytes more (for an alignment); when the system refused
// the first, half of what it gives: *count becomes what was had. Null, with *count 0 and the out-of-memory message, when not even
// least could be had. calloc's pages are backed only once written.
void *budget_alloc(uint64_t *count, size_t size, uint64_t least, size_t spare = 0);
// The table grows, empty, into bytes the pruned searches gave back (the
// fringe's): to the largest size whose 16-byte form fits in its bytes and
// these, so that widening it later stays within them too. Without the
// memory for it, the search goes on with the table it has (budget.cpp).
void table_takes_room(uint64_t bytes);

// Squares of the area in use that are not wall, numbered; -1 elsewhere
// (distances.cpp).
extern int32_t square_number[GRID_SIZE];
extern int numbered;
extern int16_t numbered_square[GRID_SIZE];  // by number, the square
// Stores of many positions keep a square in a byte, its number, where at
// most 256 squares are numbered, else in two bytes, the square itself.
inline size_t square_code_bytes() { return numbered <= 256 ? 1 : 2; }
inline void put_square_code(uint8_t *p, int k, size_t bytes, int square) {
    if (bytes == 1) {
        p[k] = static_cast<uint8_t>(square_number[square]);
    } else {
        const uint16_t s = static_cast<uint16_t>(square);
        std::memcpy(p + 2 * k, &s, 2);
    }
}
inline int square_code_at(const uint8_t *p, int k, size_t bytes) {
    if (bytes == 1) return numbered_square[p[k]];
    uint16_t s;
    std::memcpy(&s, p + 2 * k, 2);
    return s;
}
extern int columns;            // targets, the size of the square matching
inline bool is_target(int s) { return board[s] == CELL_TARGET || board[s] == CELL_BOX_ON_TARGET; }
extern uint16_t *distance;     // [square number * columns + target], boxes removed
// Numbers the squares of the prepared board and fills the plain table; 1
// when out of memory.
int distances_prepare();
// Every column of a table, for the walls as they stand on the board.
void fill_table(uint16_t *table);
// Entries of one table.
inline size_t table_entries() { return static_cast<size_t>(numbered) * columns + 1; }

// The tables of frozen boxes (frozen_tables.cpp): emptied, and sized for the
// board's tables.
void frozen_tables_prepare();

// The matchings' storage and work space (matching.cpp), for the board's
// targets; 1 when out of memory.
int matching_prepare();

// Box numbers 1 to box_count (matching rows), by square and back.
extern int16_t box_at[GRID_SIZE];
extern int32_t box_square[];  // indexed by box number
// Numbers the boxes of the board row by row.
void boxes_from_board();

inline void move_box(int from, int to) {
    const int16_t number = box_at[from];
    box_at[to] = number;
    box_square[number] = to;
}

// One matching: potentials u (rows) and v (columns), the row of each
// column p and the column of each row q, and its cost. Rows beyond the
// boxes are free rows at cost 0, so that every column is matched.
struct Matching {
    int64_t *u;
    int64_t *v;
    int32_t *p;
    int32_t *q;
    int32_t *cost;
    const uint16_t **table;  // the distances it was made with
};
// The matching of a level (pushes made on the current line); levels below
// count are kept when the store grows. 1 when out of memory.
int reserve_levels(int count);
// The pruned moves search's lists of the levels (moves.cpp), the same way.
int reserve_steps(int levels);
Matching level_matching(int level);
// Distances with all boxes removed.
const uint16_t *plain_table();
// By square number, the fewest pushes of a lone box over squares that are
// not targets to one from which a push puts it on a target; 0 on a target,
// NO_DISTANCE when there is none. Right after distances_prepare.
void outside_distances(uint16_t *out);
// Distances with the given squares (boxes frozen on targets) as walls,
// named by key; the plain table for none, null when there is no room.
const uint16_t *frozen_table(const int32_t *squares, int count, uint64_t key);
// Solves the matching of the boxes as they stand with *m.table; its cost or
// BOUND_INFINITE.
int solve_matching(const Matching &m);
// The matching after box number row moved to box_square[row]: child is
// parent repaired, with the parent's table; its cost or BOUND_INFINITE
// (child is then undefined).
int repair_matching(const Matching &parent, const Matching &child, int row);
// The matching m after the boxes of the given rows moved (the others stand
// where they stood, the table the same), repaired in place; its cost or
// BOUND_INFINITE (m is then undefined).
int repair_rows(const Matching &m, const int32_t *rows, int count);
// The matching of the boxes as they stand with table, into child, started
// from parent's: the rows whose pairs no longer fit its potentials are
// matched again, all of them when they are many. Its cost or
// BOUND_INFINITE (child's cost then stays what it was).
int refit_matching(const Matching &parent, const Matching &child, const uint16_t *table);

// The costs of box number row with a table.
inline const uint16_t *row_costs(const uint16_t *table, int row) {
    return table + static_cast<size_t>(square_number[box_square[row]]) * columns;
}

// The pushes of the position as collect_pushes lists them, cut down to the
// pushes into a corral when one qualifies (corral.cpp).
int corral_pushes(PushCode *list, uint32_t *refused);
// The same for the count pushes collect_pushes has just listed, while its
// square marks still stand.
int corral_filter(PushCode *list, int count);
// Whether corrals that do not qualify alone are joined (settable for tests).
extern bool corral_join;

// Walking steps before the man can stand next to a box: at least the
// Manhattan distance to the nearest one, less one.
inline int man_steps_to_boxes(int man) {
    const int mr = man / GRID_DIM, mc = man % GRID_DIM;
    int best = BOUND_INFINITE;
    for (int i = 1; i <= box_count; ++i) {
        const int s = box_square[i];
        int dr = s / GRID_DIM - mr, dc = s % GRID_DIM - mc;
        if (dr < 0) dr = -dr;
        if (dc < 0) dc = -dc;
        if (dr + dc < best) best = dr + dc;
    }
    return best > 0 ? best - 1 : 0;
}

// Bounds of box placements met before, by the boxes' 64-bit key and a
// second 32-bit key of the search's own; entries of another generation
// (another board's distances) count as empty.
struct BoundMemo {
    uint64_t key;
    uint32_t check;
    uint32_t generation;
    int32_t bound;
};
// Three 128ths of the budget (1M entries at the defaults), allocated by
// bound_prepare; one entry when that fails. Its entries land anywhere from
// the first nodes on, so a larger one costs every run its pages and the
// cache its lines.
inline uint64_t bound_memo_items() { return budget_items(3, sizeof(BoundMemo)) / 2; }
extern BoundMemo *bound_memo;
extern uint32_t bound_memo_mask;
extern uint32_t bound_generation;  // raised by each bound_prepare
inline BoundMemo &bound_memo_at(uint64_t key) { return bound_memo[static_cast<uint32_t>(key) & bound_memo_mask]; }
inline bool bound_memo_holds(const BoundMemo &m, uint64_t key, uint32_t check) {
    return m.generation == bound_generation && m.key == key && m.check == check;
}
// A board with 4096 placements of its boxes or more fills the stores
// touched anywhere (this memo, the moves search's, the fringe's index) at
// once: they take large pages from the start (busy_board, set by
// bound_prepare). On a smaller board each large page would back a few
// entries with 2 MiB.
extern bool busy_board;
inline void bound_memo_keep(BoundMemo &m, uint64_t key, uint32_t check, int bound) {
    m.key = key;
    m.check = check;
    m.generation = bound_generation;
    m.bound = bound;
}

// Boxes frozen on targets on the search's current line: they never move
// again, so the distances of the others are those with walls on their
// squares. frozen_found is room for what freeze_test finds.
extern uint8_t in_frozen[GRID_SIZE];
extern int32_t frozen_list[GRID_SIZE];
extern int frozen_count;
extern uint64_t frozen_key;
extern int32_t frozen_found[GRID_SIZE];
// Adds the boxes to the frozen ones; returns how many were new.
int add_frozen(const int32_t *squares, int count);
// The frozen ones anew: the boxes (by box_square) frozen on targets.
void freeze_on_targets();
// Takes the last added off again.
void drop_frozen(int added);
// The matching of child with the frozen boxes' table, after new ones froze.
int solve_with_frozen(const Matching &parent, const Matching &child);
// The bound of a child position just pushed to (box number moved now on
// dest; key and check name its boxes): the matching's cost with the boxes
// the push froze on targets as walls, repaired from the parent's or taken
// from the bound memo.
struct ChildBound {
    int bound;   // BOUND_INFINITE when dead
    int added;   // boxes newly frozen on targets: drop_frozen once the child is done
    bool dead;   // the push freezes boxes off target
    bool known;  // from the memo: the child's matching is not repaired yet
};
ChildBound child_bound(const Matching &parent, const Matching &child, int moved, int dest, uint64_t key,
                       uint32_t check);
// The distances for the boxes as they stand: the boxes frozen on targets
// (found anew, left in the frozen set) as walls.
const uint16_t *position_table();
// Room for matchings kept beside those of the levels, and copying. The
// room is made by reserve_cache (1 when out of memory: the fringe then
// solves every node's matching afresh) for cache_count matchings, a power
// of two up to CACHED_MATCHINGS; cached_matching only once it is.
constexpr int CACHED_MATCHINGS = 4096;
extern int cache_count;
int reserve_cache();
bool cache_ready();
Matching cached_matching(int slot);
void copy_matching(const Matching &from, const Matching &to);
// The start position's boxes frozen on targets, after the matching of level
// 0 with the plain table gave bound: the bound with them as walls.
int start_frozen(int bound);

// The cuts of an iteration.
inline void note_cut(int made_plus_bound) {
    if (made_plus_bound < bound_cut_limit) bound_cut_limit = made_plus_bound;
}

}  // namespace bound_detail
}  // namespace soko
