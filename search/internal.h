// Helpers shared by the search sources: direction offsets, the push lists of
// the levels, the square marks and area bits of the push and pull searches,
// their memo, and the locked block rule on flat square indices.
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

// The buckets the moves search loads ahead (walk_ahead.cpp). For a square s
// and the direction back to the parent (AHEAD_ALL: not reached by a walk),
// ahead_pool holds from ahead_at[s * AHEAD_KINDS + kind] up to the next start
// the squares within WALK_AHEAD steps of s over non-wall squares that a walk
// there newly brings within reach (all of them for AHEAD_ALL).
constexpr int WALK_AHEAD = 3;
constexpr int AHEAD_KINDS = 5;
constexpr int AHEAD_ALL = 4;
extern uint32_t ahead_at[GRID_SIZE * AHEAD_KINDS + 1];
extern uint16_t *ahead_pool;
// Works the lists out for the board's walls; 1 when out of memory.
int prepare_walk_ahead();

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
// The squares of the area in use and its border as bits, row after row (the
// lowest bit of a region is its normalised square), when there are at most
// AREA_BITS of them (region.cpp); the boxes' bits are kept up to date by the
// pushes like the marks.
constexpr int AREA_BITS = 128;
struct AreaBits {
    uint64_t w[2];
};
extern bool area_bits_usable;
extern uint8_t area_bit[GRID_SIZE];  // by square
extern AreaBits area_box;
void area_bits_from_board();
// The normalised square of the man's region (man_row, man_col) and in
// *refused the pushes from it the locked block rule refuses; area bits only.
int region_of_man(uint32_t *refused);
inline void flip_box_bits(int a, int b) {
    area_box.w[area_bit[a] >> 6] ^= 1ull << (area_bit[a] & 63);
    area_box.w[area_bit[b] >> 6] ^= 1ull << (area_bit[b] & 63);
}

inline void mark_push(int box, int dest) {
    square_mark[box] = 0;
    square_mark[dest] = MARK_BOX;
    flip_box_bits(box, dest);
}
inline void mark_unpush(int box, int dest) {
    square_mark[box] = MARK_BOX;
    square_mark[dest] = 0;
    flip_box_bits(box, dest);
}

// gen_pushes and gen_pulls for the searches, over the square marks: the
// refused pushes are returned in *refused instead of counted (none for
// pulls), and man_dist is untouched.
int collect_pushes(PushCode *list, uint32_t *refused);
int collect_pulls(PushCode *list, uint32_t *refused);

// The memo (memo.cpp): lines of 32 halfwords holding the records of
// expanded positions, boxes and the man's exact square, packed from the
// front:
//   the high word of the box-and-man key,
//   a head word: the check bits, whether the record is in the other line of
//   its pair, the split bits and the count plus one (0: no more records),
//   one entry per move: the move and what the search learnt of the child it
//   leads to, its normalised square and refused pushes (none while unknown).
// A record is named by its line (picked by the key's low word), the key's
// high word and the check bits: those of a second, independent 32-bit key
// (check_key of the boxes with check_man of the man's square).
// Entries are one halfword when the board has fewer than COMPACT_SQUARES
// squares that are not wall and at most MAX_RANKED_BOXES boxes: the box's
// rank among the boxes in square order, the direction, the refused pushes
// and the index of the child's square (0: unknown). Else two: the push code,
// and child_info.
constexpr int MEMO_LINE_HALVES = 32;
struct alignas(64) MemoLine {
    uint16_t half[MEMO_LINE_HALVES];
};
extern MemoLine *memo;
extern uint32_t memo_lines;       // in use, an even number
extern uint32_t memo_generation;  // moved records: record pointers from before are stale
extern uint32_t check_box[GRID_SIZE];
extern uint32_t check_man[GRID_SIZE];
extern uint32_t check_key;  // XOR of check_box over the boxes
// The check keys of the squares, made once (the memo makes them when a
// search starts).
void ensure_check_tables();

constexpr int RECORD_HEAD_HALVES = 4;
constexpr uint32_t RECORD_COUNT_MASK = 0x1F;
// The next bits of the key's position among the lines, which pick the pair
// a record moves to when the lines in use double.
constexpr int RECORD_SPLIT_SHIFT = 5;
constexpr int RECORD_SPLIT_WIDTH = 6;
constexpr uint32_t RECORD_SPLIT_BITS = ((1u << RECORD_SPLIT_WIDTH) - 1) << RECORD_SPLIT_SHIFT;
constexpr uint32_t RECORD_ALT_BIT = 1u << 11;
constexpr uint32_t RECORD_CHECK_MASK = ~0xFFFu;
inline int record_count(uint32_t head) { return static_cast<int>(head & RECORD_COUNT_MASK) - 1; }

constexpr int COMPACT_SQUARES = 128;
constexpr int MAX_RANKED_BOXES = 32;
constexpr int COMPACT_REFUSED_SHIFT = 7;
constexpr int COMPACT_DIR_SHIFT = 9;
constexpr int COMPACT_RANK_SHIFT = 11;
constexpr uint16_t COMPACT_INFO_MASK = (1u << COMPACT_DIR_SHIFT) - 1;
extern int memo_entry_halves;
extern int16_t memo_norm_square[COMPACT_SQUARES];  // by index
extern uint8_t memo_norm_index[GRID_SIZE];          // by square, 0 for walls

// The child's normalised square and refused pushes in 16 bits; 0 (never a
// square, those of row 0 being wall) when unknown or the count is too large.
inline uint32_t child_info(int region, uint32_t refused) {
    return refused > 3 ? 0u : static_cast<uint32_t>(region) << 2 | refused;
}
// Entry i of a record: its push code (boxes: the position's boxes in square
// order), and child_info of what is known of its child.
inline PushCode record_code(const uint16_t *entries, int i, const int16_t *boxes) {
    if (memo_entry_halves == 2) return entries[2 * i];
    const uint16_t e = entries[i];
    return static_cast<PushCode>(boxes[e >> COMPACT_RANK_SHIFT] << 2 | (e >> COMPACT_DIR_SHIFT & 3));
}
inline uint32_t record_info(const uint16_t *entries, int i) {
    if (memo_entry_halves == 2) return entries[2 * i + 1];
    const uint16_t e = entries[i];
    const int index = e & 0x7F;
    return index == 0 ? 0u
                      : static_cast<uint32_t>(memo_norm_square[index]) << 2 |
                            (e >> COMPACT_REFUSED_SHIFT & 3);
}
inline void set_record_info(uint16_t *entries, int i, int region, uint32_t refused) {
    if (memo_entry_halves == 2) {
        entries[2 * i + 1] = static_cast<uint16_t>(child_info(region, refused));
    } else if (refused <= 3) {
        entries[i] = static_cast<uint16_t>((entries[i] & ~COMPACT_INFO_MASK) |
                                           refused << COMPACT_REFUSED_SHIFT |
                                           memo_norm_index[region]);
    }
}
// The boxes on the board in square order (the first MAX_RANKED_BOXES), and
// those of each level's expanded position, for compact entries.
void memo_ranked_boxes(int16_t *boxes);
using RankedBoxes = int16_t[MAX_RANKED_BOXES];
extern RankedBoxes *level_boxes;  // list_levels of them at least
// Room for that many levels of ranked boxes; 1 when out of memory.
int reserve_level_boxes(long levels);
// The same after the box at from moved to to, from those before.
inline void move_ranked_box(const int16_t *before, int16_t *after, int from, int to) {
    const int n = box_count < MAX_RANKED_BOXES ? box_count : MAX_RANKED_BOXES;
    int j = 0;
    for (int i = 0; i < n; ++i) {
        const int s = before[i];
        if (s == from) continue;
        if (to < s && to >= 0) {
            after[j++] = static_cast<int16_t>(to);
            to = -1;
        }
        after[j++] = static_cast<int16_t>(s);
    }
    if (to >= 0) after[j] = static_cast<int16_t>(to);
}
// A node's ranked boxes when its memo entries are compact: worked out at the
// root (parent_boxes null), else the parent's with the box at from moved to to.
inline void node_ranked_boxes(int16_t *boxes, const int16_t *parent_boxes, int from, int to) {
    if (memo_entry_halves != 1) return;
    if (parent_boxes == nullptr) memo_ranked_boxes(boxes);
    else move_ranked_box(parent_boxes, boxes, from, to);
}

// The kinds of lists a memo holds; a memo is emptied when the kind or the
// board's walls, targets or box_allowed change.
constexpr int MEMO_PUSHES = 1;
constexpr int MEMO_PULLS = 2;
// Called when a search starts: readies the memo and sets check_key.
void memo_prepare(int kind);
// What besides the boxes and the man a memo's contents depend on: the kind,
// the walls, targets and box_allowed, and the number of boxes.
uint64_t memo_signature(int kind);

inline MemoLine &memo_line(uint64_t key) {
    return memo[(static_cast<uint64_t>(static_cast<uint32_t>(key)) * memo_lines) >> 32];
}
// Starts loading a key's pair of memo lines (the empty asm as in tt_prefetch).
inline void memo_prefetch(uint64_t key) {
    const MemoLine *const line = &memo_line(key);
    __builtin_prefetch(line);
    __builtin_prefetch(reinterpret_cast<const MemoLine *>(reinterpret_cast<uintptr_t>(line) ^ sizeof(MemoLine)));
    asm volatile("" : : "r"(line));
}
// The entries of the position on the board (man_row, man_col) to be
// expanded, its codes copied into list and their number into *count, from
// its record, or else from make (unless *count >= 0: list was just made)
// and then recorded. Null when there is no record and no room for one.
using ListMaker = int (*)(PushCode *list, uint32_t *refused);
uint16_t *memo_record(PushCode *list, int *count, ListMaker make, const int16_t *boxes);
// Zeroes man_dist over the area in use.
void clear_area_dist();

// Sizes of the memo for tests: the lines in use at the start and at most,
// 2^first_line_bits and 2^max_line_bits (within the block and six doublings).
void set_memo_limits(int first_line_bits, int max_line_bits);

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
