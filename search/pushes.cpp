// Push-optimal search: one ply is one push; the man's walks cost nothing and
// are traced only for the solution found.
//
// Most nodes of an iteration are positions met before, in this iteration or
// an earlier one, with the man on the same square, and most of them are then
// cut off by the table. What such a node needs before its lookup, the
// normalised square and the number of pushes the locked block rule refuses,
// depends only on the boxes and the man's square, so it is remembered per
// exact position: a node found there skips the man's breadth-first search
// unless the table lets it be expanded.
#include <cstring>

#include "hash/keys.h"
#include "hash/tt.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

namespace {

constexpr char PUSH_CHAR[4] = {'U', 'R', 'D', 'L'};

// One remembered position: 64 bits of its key beyond the slot (high word of
// the box-and-man key and a second, independent 32-bit key), then the
// normalised square (0: empty slot), the refused pushes, and where its push
// list stands in the list store (0: not stored).
struct MemoEntry {
    uint32_t tag;
    uint32_t check;
    uint16_t norm;
    uint16_t refused;
    uint32_t list;
};
// Four entries share one cache line; a full line gives up a pseudo-random one.
constexpr int MEMO_WAYS = 4;
struct alignas(64) MemoLine {
    MemoEntry way[MEMO_WAYS];
};
constexpr int MEMO_LINE_BITS = 20;  // 4M entries in 64 MiB, touched as used
constexpr uint32_t MEMO_LINE_MASK = (1u << MEMO_LINE_BITS) - 1;
MemoLine memo[1u << MEMO_LINE_BITS];

// Push lists of expanded positions, each as its count followed by the codes.
// When full, the store and the memo start again empty.
constexpr uint32_t LIST_STORE_SIZE = 1u << 23;
PushCode list_store[LIST_STORE_SIZE];
uint32_t list_store_top = 1;

// The second key: its own random words per box square and man square.
uint32_t check_box[GRID_SIZE];
uint32_t check_man[GRID_SIZE];
uint32_t check_key;  // XOR of check_box over the boxes
bool check_tables_made = false;
// Walls, targets and box_allowed around the area the memo was filled for.
uint64_t memo_board_signature = 0;
bool memo_used = false;  // the memo starts zero-filled

void make_check_tables() {
    uint64_t x = 0x243F6A8885A308D3ull;  // fixed, so runs are repeatable
    auto next = [&x]() {
        x += 0x9E3779B97F4A7C15ull;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
    };
    for (int s = 0; s < GRID_SIZE; ++s) check_box[s] = next();
    for (int s = 0; s < GRID_SIZE; ++s) check_man[s] = next();
    check_tables_made = true;
}

// Everything besides the boxes and the man that push generation reads.
uint64_t board_signature() {
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix(static_cast<uint64_t>(first_row) << 32 | static_cast<uint32_t>(last_row));
    mix(static_cast<uint64_t>(first_col) << 32 | static_cast<uint32_t>(last_col));
    for (int r = first_row - 1; r <= last_row + 1; ++r) {
        for (int c = first_col - 1; c <= last_col + 1; ++c) {
            const int s = square_index(r, c);
            const int32_t code = board[s];
            const uint64_t kind = code == CELL_WALL ? 0
                                  : (code == CELL_BOX_ON_TARGET || code == CELL_TARGET) ? 1
                                                                                         : 2;
            mix(kind | static_cast<uint64_t>(box_allowed[s] != 0) << 2 |
                static_cast<uint64_t>(s) << 3);
        }
    }
    return h;
}

void prepare_memo() {
    if (!check_tables_made) make_check_tables();
    const uint64_t signature = board_signature();
    if (signature != memo_board_signature || !memo_used) {
        if (memo_used) std::memset(memo, 0, sizeof memo);
        memo_used = true;
        list_store_top = 1;
        memo_board_signature = signature;
    }
    check_key = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (board[s] == CELL_BOX || board[s] == CELL_BOX_ON_TARGET) check_key ^= check_box[s];
        }
}

inline MemoLine &memo_line(uint64_t key) {
    return memo[static_cast<uint32_t>(key) & MEMO_LINE_MASK];
}

// The push from box to dest in direction dir is on the board; the man stands
// where the rest of the solution starts. Writes the walk from box to there
// and the push letter, and takes the push back.
void write_success(int box, int dest, int dir, int32_t dest_code) {
    const int target = square_index(man_row, man_col);
    if (target != box) {
        man_row = norm_row = box / GRID_DIM;
        man_col = norm_col = box % GRID_DIM;
        normalise_man(board, last_row, last_col, &norm_row, &norm_col);
        trace_walk(target / GRID_DIM, target % GRID_DIM);
    }
    board[box] -= 2;
    board[dest] = dest_code;
    solution[solution_pos--] = PUSH_CHAR[dir];
    const int from = box - search_detail::DIR_STEP[dir];
    man_row = from / GRID_DIM;
    man_col = from % GRID_DIM;
}

// Keeps the list of an expanded node in the store, named by its memo entry.
void remember_list(MemoEntry *entry, const PushCode *list, int count) {
    if (entry == nullptr || entry->list != 0) return;
    if (list_store_top + 1 + count > LIST_STORE_SIZE) {
        const MemoEntry kept = *entry;
        std::memset(memo, 0, sizeof memo);
        list_store_top = 1;
        *entry = kept;
    }
    entry->list = list_store_top;
    list_store[list_store_top] = static_cast<PushCode>(count);
    std::memcpy(list_store + list_store_top + 1, list, sizeof(PushCode) * count);
    list_store_top += 1 + count;
}

// The push list of a node about to be expanded: generated with its memo
// entry (count already known), copied from the store, or generated now.
int node_list(MemoEntry *entry, PushCode *list, int count) {
    if (count < 0) {
        if (entry != nullptr && entry->list != 0) {
            const PushCode *stored = list_store + entry->list;
            count = stored[0];
            std::memcpy(list, stored + 1, sizeof(PushCode) * count);
            return count;
        }
        uint32_t refused;
        count = search_detail::collect_pushes(list, &refused);
    }
    remember_list(entry, list, count);
    return count;
}

int push_node(int remaining) {
    PushCode *const list = search_detail::level_list(remaining);
    const int man = square_index(man_row, man_col);
    const uint64_t exact_key = hash_key ^ man_keys[man];
    const uint32_t exact_check = check_key ^ check_man[man];
    const uint32_t exact_tag = static_cast<uint32_t>(exact_key >> 32);
    MemoLine &line = memo_line(exact_key);
    MemoEntry *entry = nullptr;
    for (MemoEntry &way : line.way) {
        if (way.tag == exact_tag && way.check == exact_check && way.norm != 0) {
            entry = &way;
            break;
        }
    }
    int count = -1;  // the list is made only when the node is expanded
    int region;
    if (entry != nullptr) {
        region = entry->norm;
        locked_block_cutoffs += entry->refused;
        norm_row = region / GRID_DIM;
        norm_col = region % GRID_DIM;
        if (entry->list != 0) __builtin_prefetch(list_store + entry->list);
    } else {
        uint32_t refused;
        count = search_detail::collect_pushes(list, &refused);
        locked_block_cutoffs += refused;
        region = square_index(norm_row, norm_col);
        if (refused <= 0xFFFF) {
            entry = &line.way[exact_check % MEMO_WAYS];
            for (MemoEntry &way : line.way) {
                if (way.norm == 0) {
                    entry = &way;
                    break;
                }
            }
            entry->tag = static_cast<uint32_t>(exact_key >> 32);
            entry->check = exact_check;
            entry->norm = static_cast<uint16_t>(region);
            entry->refused = static_cast<uint16_t>(refused);
            entry->list = 0;
        }
    }
    const uint64_t key = hash_key ^ man_keys[region];
    ++nodes_searched;
    if (tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
        ++hash_cutoffs;
        return 0;
    }
    const uint64_t saved_key = hash_key;
    const uint32_t saved_check = check_key;
    const int32_t saved_on_target = boxes_on_target;
    if (remaining <= 0) {
        // Only a push that completes the board is made at the last ply.
        if (saved_on_target != box_count_less_one) return 0;
        count = node_list(entry, list, count);
        for (int i = 0; i < count; ++i) {
            const int box = list[i] >> 2;
            const int dir = list[i] & 3;
            const int dest = box + search_detail::DIR_STEP[dir];
            if (board[box] == CELL_BOX && board[dest] == CELL_TARGET) {
                board[box] = CELL_FLOOR;
                board[dest] = CELL_BOX_ON_TARGET;
                man_row = box / GRID_DIM;
                man_col = box % GRID_DIM;
                write_success(box, dest, dir, CELL_TARGET);
                return 1;
            }
        }
        return 0;
    }
    count = node_list(entry, list, count);
    // Start loading what the children look up first.
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int dest = box + search_detail::DIR_STEP[list[i] & 3];
        __builtin_prefetch(&memo_line(saved_key ^ box_keys[box] ^ box_keys[dest] ^ man_keys[box]));
    }
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int dir = list[i] & 3;
        const int dest = box + search_detail::DIR_STEP[dir];
        const int32_t box_code = board[box];
        const int32_t dest_code = board[dest];
        hash_key = saved_key ^ box_keys[box] ^ box_keys[dest];
        man_row = box / GRID_DIM;
        man_col = box % GRID_DIM;
        board[box] = box_code + 2;
        board[dest] = dest_code - 2;
        if (dest_code == CELL_TARGET) {
            if (box_code == CELL_BOX && ++boxes_on_target >= box_count) {
                boxes_on_target = saved_on_target;
                hash_key = saved_key;
                write_success(box, dest, dir, dest_code);
                return 1;
            }
        } else if (box_code == CELL_BOX_ON_TARGET) {
            --boxes_on_target;
        }
        check_key = saved_check ^ check_box[box] ^ check_box[dest];
        if (push_node(remaining - 1)) {
            boxes_on_target = saved_on_target;
            hash_key = saved_key;
            check_key = saved_check;
            write_success(box, dest, dir, dest_code);
            return 1;
        }
        board[box] = box_code;
        board[dest] = dest_code;
        hash_key = saved_key;
        check_key = saved_check;
        boxes_on_target = saved_on_target;
    }
    return 0;
}

}  // namespace

int search_pushes(int remaining) {
    if (search_detail::push_pool == nullptr) size_push_lists();
    prepare_memo();
    return push_node(remaining);
}

}  // namespace soko
