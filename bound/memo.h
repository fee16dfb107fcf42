// The memo of the pruned push search: per exact position (boxes and the
// man's square) the normalised square and the refused pushes, and the lists
// of expanded positions in a list store, so that a position met again skips
// its breadth-first search. The plain searches keep their own memo within
// the table's budget; this one serves -a alone.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "hash/keys.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {
namespace bound_memo {

using search_detail::check_box;
using search_detail::check_key;
using search_detail::check_man;

// The memo of the pruned push search (memo.cpp). An entry holds what the breadth-first search gives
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
extern MemoLine *memo;
extern uint32_t memo_line_mask;

// The kinds of lists a memo holds; a memo is emptied when the kind or the
// board's walls, targets or box_allowed change.
// Called when a search starts: readies the memo and, through the plain
// search's memo, the check tables and check_key.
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
}  // namespace bound_memo
}  // namespace soko
