// Helpers shared by the search sources: direction offsets, the push lists of
// the levels, the push search's square marks and memo sizes, and the locked
// block rule on flat square indices.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "hash/keys.h"
#include "search/search.h"

namespace soko {
namespace search_detail {

// Square offset of one step in each PushCode direction (up, right, down, left).
constexpr int DIR_STEP[4] = {STEP_UP, STEP_RIGHT, STEP_DOWN, STEP_LEFT};
// Offset to the first side square across each direction (S1 of the locked test).
constexpr int DIR_SIDE[4] = {STEP_LEFT, STEP_UP, STEP_RIGHT, STEP_DOWN};

// Levels of the push and pull lists: remaining 0 to list_levels - 1, at
// first LIST_LEVELS, more when reserve_search_room asks for them.
constexpr int LIST_LEVELS = 512;
extern int list_levels;
extern PushCode *push_pool;

inline PushCode *level_list(int remaining) {
    return push_pool + static_cast<long>(remaining) * push_list_size;
}

// Square marks of the push search's own breadth-first search, set up from
// the board by marks_from_board and kept up to date by the search's pushes:
// walls and boxes have their own marks, a free square holds the stamp of the
// last search that reached it.
constexpr uint32_t MARK_WALL = 0xFFFFFFFFu;
constexpr uint32_t MARK_BOX = 0xFFFFFFFEu;
extern uint32_t square_mark[GRID_SIZE];
void marks_from_board();
// The stamp of a new breadth-first search over the marks.
uint32_t next_mark_stamp();
inline void mark_push(int box, int dest) {
    square_mark[box] = 0;
    square_mark[dest] = MARK_BOX;
}
inline void mark_unpush(int box, int dest) {
    square_mark[box] = MARK_BOX;
    square_mark[dest] = 0;
}

// gen_pushes and gen_pulls for the searches, over the square marks: the
// refused pushes are returned in *refused instead of counted (none for
// pulls), and man_dist is untouched.
int collect_pushes(PushCode *list, uint32_t *refused);
int collect_pulls(PushCode *list, uint32_t *refused);

// The memo (memo.cpp). An entry holds what the breadth-first search gives
// for one position, boxes and the man's exact square: its normalised square
// (0: empty entry), the refused pushes, and where its list stands in the
// list store (0: not stored). It is named by its line (low bits of the
// box-and-man key), the key's high word and a second, independent 32-bit key
// (check_key of the boxes with check_man of the man's square).
struct MemoEntry {
    uint32_t tag;
    uint32_t check;
    uint16_t norm;
    uint16_t refused;
    uint32_t list;
};
constexpr int MEMO_WAYS = 4;
struct alignas(64) MemoLine {
    MemoEntry way[MEMO_WAYS];
};
extern MemoLine memo[];
extern uint32_t memo_line_mask;
extern uint32_t check_box[GRID_SIZE];
extern uint32_t check_man[GRID_SIZE];
extern uint32_t check_key;  // XOR of check_box over the boxes

// The kinds of lists a memo holds; a memo is emptied when the kind or the
// board's walls, targets or box_allowed change.
constexpr int MEMO_PUSHES = 1;
constexpr int MEMO_PULLS = 2;
// Called when a search starts: readies the memo and sets check_key.
void memo_prepare(int kind);

inline MemoLine &memo_line(uint64_t key) { return memo[static_cast<uint32_t>(key) & memo_line_mask]; }
inline MemoEntry *memo_find(MemoLine &line, uint32_t tag, uint32_t check) {
    for (MemoEntry &way : line.way)
        if (way.tag == tag && way.check == check && way.norm != 0) return &way;
    return nullptr;
}
// A new entry; null when the counts do not fit one.
MemoEntry *memo_add(MemoLine &line, uint32_t tag, uint32_t check, int norm, uint32_t refused);
void memo_prefetch_list(const MemoEntry *entry);
// The list of a position to be expanded: count >= 0 when it was just made
// into list, else copied from the store or made now by make; kept in the
// store when the position has an entry.
using ListMaker = int (*)(PushCode *list, uint32_t *refused);
int memo_list(MemoEntry *entry, PushCode *list, int count, ListMaker make);
// What a node needs before its table lookup: the normalised square, from the
// memo when the exact position is there, else from a breadth-first search
// whose list (count in *count, else -1) and refusals are kept. The refused
// pushes are counted either way (pulls have none). Returns the square index.
template <int (*Make)(PushCode *, uint32_t *)>
inline int memo_node_region(PushCode *list, MemoEntry **entry_out, int *count) {
    const int man = square_index(man_row, man_col);
    const uint64_t exact_key = hash_key ^ man_keys[man];
    const uint32_t exact_check = check_key ^ check_man[man];
    const uint32_t exact_tag = static_cast<uint32_t>(exact_key >> 32);
    MemoLine &line = memo_line(exact_key);
    MemoEntry *entry = memo_find(line, exact_tag, exact_check);
    int region;
    *count = -1;  // the list is made only when the node is expanded
    if (entry != nullptr) {
        region = entry->norm;
        locked_block_cutoffs += entry->refused;
        norm_row = region / GRID_DIM;
        norm_col = region % GRID_DIM;
        memo_prefetch_list(entry);
    } else {
        uint32_t refused;
        *count = Make(list, &refused);
        locked_block_cutoffs += refused;
        region = square_index(norm_row, norm_col);
        entry = memo_add(line, exact_tag, exact_check, region, refused);
    }
    *entry_out = entry;
    return region;
}
// Zeroes man_dist over the area in use.
void clear_area_dist();

// Sizes of the push search's memo for tests: the lines in use at the start
// (2^first_line_bits, at most 2^20) and the codes its list store may hold.
void set_memo_limits(int first_line_bits, uint32_t store_codes);

// 1 when a box pushed onto dest in direction dir freezes a block with the
// squares ahead of it; board is read before the push.
inline int locked_at(int dest, int dir) {
    const int ahead_step = DIR_STEP[dir];
    const int ahead = dest + ahead_step;
    const int32_t a = board[ahead];
    if (a > CELL_BOX_ON_TARGET) return 0;
    const int side = DIR_SIDE[dir];
    const int32_t s1 = board[dest + side];
    const int32_t a1 = board[ahead + side];
    const int32_t s2 = board[dest - side];
    const int32_t a2 = board[ahead - side];
    // The pushed box lands off target, or the box ahead stands off target.
    const bool front_loose = board[dest] == CELL_FLOOR || a == CELL_BOX;
    if (s1 <= CELL_BOX_ON_TARGET && a1 <= CELL_BOX_ON_TARGET &&
        (front_loose || s1 == CELL_BOX || a1 == CELL_BOX))
        return 1;
    if (s2 <= CELL_BOX_ON_TARGET && a2 <= CELL_BOX_ON_TARGET &&
        (front_loose || s2 == CELL_BOX || a2 == CELL_BOX))
        return 1;
    // Two boxes one behind the other, each held across the push by a wall on
    // its own side.
    if (a != CELL_WALL && front_loose) {
        if (s1 == CELL_WALL && a2 == CELL_WALL) return 1;
        if (s2 == CELL_WALL && a1 == CELL_WALL) return 1;
    }
    return 0;
}

}  // namespace search_detail
}  // namespace soko
