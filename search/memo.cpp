// The memo of the push and pull searches: the moves of expanded positions
// (boxes and the man's exact square) as the man's breadth-first search gives
// them, each beside what its child needs before its table lookup, kept so
// that a position met again skips that search and so do its children.
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "hash/tt.h"
#include "common/alloc.h"
#include "search/internal.h"

namespace soko {
namespace search_detail {

// Until the block of the start-up is allocated (and if that fails) a small
// fixed memo serves.
namespace {
constexpr uint32_t FALLBACK_LINES = 64;
MemoLine fallback_memo[FALLBACK_LINES];
}  // namespace

MemoLine *memo = fallback_memo;
uint32_t memo_lines = FALLBACK_LINES;
uint32_t memo_generation = 0;
int memo_entry_halves = 2;
int16_t memo_norm_square[COMPACT_SQUARES];
uint8_t memo_norm_index[GRID_SIZE];
namespace {
// The first levels' boxes; deeper limits take a larger block.
RankedBoxes first_level_boxes[LIST_LEVELS];
long level_boxes_count = LIST_LEVELS;
}  // namespace
RankedBoxes *level_boxes = first_level_boxes;

int reserve_level_boxes(long levels) {
    if (levels <= level_boxes_count) return 0;
    RankedBoxes *grown = static_cast<RankedBoxes *>(zero_alloc(static_cast<size_t>(levels), sizeof(RankedBoxes)));
    if (grown == nullptr) return 1;
    if (level_boxes != first_level_boxes) std::free(level_boxes);
    level_boxes = grown;
    level_boxes_count = levels;
    return 0;
}

uint32_t check_box[GRID_SIZE];
uint32_t check_man[GRID_SIZE];
uint32_t check_key = 0;

namespace {

// The lines in use start at the front and double, until all are in use,
// while the records outnumber half of them: small runs touch little memory.
// A record lives in its home line or, when that is full, in the other line
// of the pair; a doubling moves it to the pair of lines its key now picks. A
// pair too full for a new record keeps what it holds: iterative deepening
// meets the positions of the early iterations again in every later one, so
// the records kept first are the ones met most often.
constexpr int GROWTH_STEPS = RECORD_SPLIT_WIDTH;
uint32_t memo_all_lines = FALLBACK_LINES;  // of the block
uint32_t memo_first_lines = FALLBACK_LINES;
uint32_t memo_max_lines = FALLBACK_LINES;
uint32_t memo_records = 0;  // written since the last doubling or clearing
uint32_t memo_used_lines = FALLBACK_LINES;  // written to since the last clearing
bool memo_allocated = false;

bool check_tables_made = false;
// The search kind, walls, targets and box_allowed the memo was filled for.
uint64_t memo_board_signature = 0;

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

// Everything besides the boxes and the man that the lists depend on, and
// the number of boxes.
uint64_t board_signature(int kind) {
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix(static_cast<uint64_t>(kind));
    mix(static_cast<uint64_t>(box_count));  // the entries' form depends on it
    mix(static_cast<uint64_t>(first_row) << 32 | static_cast<uint32_t>(last_row));
    mix(static_cast<uint64_t>(first_col) << 32 | static_cast<uint32_t>(last_col));
    for (int r = first_row - 1; r <= last_row + 1; ++r) {
        for (int c = first_col - 1; c <= last_col + 1; ++c) {
            const int s = square_index(r, c);
            const int32_t code = board[s];
            const uint64_t type = code == CELL_WALL ? 0
                                  : (code == CELL_BOX_ON_TARGET || code == CELL_TARGET) ? 1
                                                                                         : 2;
            mix(type | static_cast<uint64_t>(box_allowed[s] != 0) << 2 |
                static_cast<uint64_t>(s) << 3);
        }
    }
    return h;
}

void clear_memo() {
    std::memset(memo, 0, sizeof(MemoLine) * memo_used_lines);
    memo_lines = memo_first_lines;
    memo_used_lines = memo_lines;
    memo_records = 0;
}

// The compact entries need the squares that are not wall numbered from 1 in
// 7 bits, and the boxes ranked in 5.
void choose_entries() {
    std::memset(memo_norm_index, 0, sizeof memo_norm_index);
    int squares = 0;
    bool fits = box_count <= MAX_RANKED_BOXES;
    for (int r = first_row; r <= last_row && fits; ++r)
        for (int c = first_col; c <= last_col && fits; ++c) {
            const int s = square_index(r, c);
            if (board[s] == CELL_WALL) continue;
            if (++squares >= COMPACT_SQUARES) {
                fits = false;
                break;
            }
            memo_norm_index[s] = static_cast<uint8_t>(squares);
            memo_norm_square[squares] = static_cast<int16_t>(s);
        }
    memo_entry_halves = fits ? 1 : 2;
}

uint32_t read_word(const uint16_t *at) {
    uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

void write_word(uint16_t *at, uint32_t w) { std::memcpy(at, &w, sizeof w); }

int record_halves(uint32_t head) { return RECORD_HEAD_HALVES + record_count(head) * memo_entry_halves; }

// Halfwords a line's records take from its front.
int line_fill(const MemoLine &line) {
    int i = 0;
    while (i + RECORD_HEAD_HALVES <= MEMO_LINE_HALVES) {
        const uint32_t head = read_word(&line.half[i + 2]);
        if (head == 0) break;
        i += record_halves(head);
    }
    return i;
}

// The record of tag and check in a line, null when none.
uint16_t *find_in_line(MemoLine &line, uint32_t tag, uint32_t check) {
    for (int i = 0; i + RECORD_HEAD_HALVES <= MEMO_LINE_HALVES;) {
        const uint32_t head = read_word(&line.half[i + 2]);
        if (head == 0) break;
        if (read_word(&line.half[i]) == tag && ((head ^ check) & RECORD_CHECK_MASK) == 0)
            return &line.half[i];
        i += record_halves(head);
    }
    return nullptr;
}

// Appends a record of head and entries (halves of them) to a line; the
// entries' address, null when the line has no room.
uint16_t *put_record(MemoLine &line, uint32_t tag, uint32_t head, const uint16_t *entries,
                     int halves) {
    const int at = line_fill(line);
    if (at + RECORD_HEAD_HALVES + halves > MEMO_LINE_HALVES) return nullptr;
    write_word(&line.half[at], tag);
    write_word(&line.half[at + 2], head);
    std::memcpy(&line.half[at + RECORD_HEAD_HALVES], entries, sizeof(uint16_t) * halves);
    return &line.half[at + RECORD_HEAD_HALVES];
}

// Into the home line of a pair, else the other one.
uint16_t *put_in_pair(uint32_t home, uint32_t tag, uint32_t head, const uint16_t *entries,
                      int halves) {
    uint16_t *stored = put_record(memo[home], tag, head & ~RECORD_ALT_BIT, entries, halves);
    if (stored == nullptr)
        stored = put_record(memo[home ^ 1], tag, head | RECORD_ALT_BIT, entries, halves);
    return stored;
}

// From lines in use to twice as many, pair by pair from the highest: the
// pairs a pair's records go to are then empty.
void double_lines() {
    ++memo_generation;
    const uint32_t old_lines = memo_lines;
    memo_lines = 2 * old_lines;
    if (memo_used_lines < memo_lines) memo_used_lines = memo_lines;
    for (uint32_t pair = old_lines / 2; pair-- > 0;) {
        MemoLine lines[2] = {memo[2 * pair], memo[2 * pair + 1]};
        std::memset(&memo[2 * pair], 0, 2 * sizeof(MemoLine));
        for (int k = 0; k < 2; ++k) {
            const MemoLine &line = lines[k];
            for (int i = 0; i + RECORD_HEAD_HALVES <= MEMO_LINE_HALVES;) {
                uint32_t head = read_word(&line.half[i + 2]);
                if (head == 0) break;
                const int halves = record_halves(head);
                // The key's low word is gone; the split bits tell.
                const uint32_t home = (2 * pair + k) ^ ((head & RECORD_ALT_BIT) ? 1u : 0u);
                const uint32_t to = 2 * home + ((head >> (RECORD_SPLIT_SHIFT + RECORD_SPLIT_WIDTH - 1)) & 1);
                head = (head & ~RECORD_SPLIT_BITS) | ((head << 1) & RECORD_SPLIT_BITS);
                put_in_pair(to, read_word(&line.half[i]), head, &line.half[i + RECORD_HEAD_HALVES],
                            halves - RECORD_HEAD_HALVES);
                i += halves;
            }
        }
    }
}

}  // namespace

void ensure_check_tables() {
    if (!check_tables_made) make_check_tables();
}

void allocate_memo(uint64_t table_size) {
    if (memo_allocated) return;
    memo_allocated = true;
    uint64_t lines = table_size / 16 * 7 / sizeof(MemoLine);
    if (lines > (uint64_t{1} << 28)) lines = uint64_t{1} << 28;
    // A whole number of doublings from the first lines to all, in pairs.
    lines &= ~((uint64_t{2} << GROWTH_STEPS) - 1);
    if (lines <= FALLBACK_LINES || lines * sizeof(MemoLine) > SIZE_MAX - 2 * sizeof(MemoLine)) return;
    const size_t size = static_cast<size_t>(lines * sizeof(MemoLine));
    // calloc gives zeroed pages that are backed only once written; a pair of
    // lines shares a 128-byte block.
    constexpr uintptr_t PAIR_BYTES = 2 * sizeof(MemoLine);
    char *block = static_cast<char *>(std::calloc(size + PAIR_BYTES, 1));
    if (block == nullptr) return;  // the small fixed memo serves: slower, no different
    const uintptr_t aligned =
        (reinterpret_cast<uintptr_t>(block) + PAIR_BYTES - 1) & ~(PAIR_BYTES - 1);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Lookups land anywhere in the lines in use; with small pages most of
    // them would also miss the address translation cache.
    constexpr uintptr_t LARGE_PAGE = uintptr_t{1} << 21;
    const uintptr_t from = (aligned + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t to = (aligned + size) & ~(LARGE_PAGE - 1);
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
    memo = reinterpret_cast<MemoLine *>(aligned);
    memo_all_lines = static_cast<uint32_t>(lines);
    memo_max_lines = memo_all_lines;
    memo_first_lines = memo_all_lines >> GROWTH_STEPS;
    memo_lines = memo_used_lines = memo_first_lines;
    memo_records = 0;
    memo_board_signature = 0;
}

void memo_prepare(int kind) {
    if (!memo_allocated) allocate_memo(table_bytes());
    if (!check_tables_made) make_check_tables();
    const uint64_t signature = board_signature(kind);
    if (signature != memo_board_signature) {
        clear_memo();
        choose_entries();
        memo_board_signature = signature;
    }
    check_key = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (board[s] == CELL_BOX || board[s] == CELL_BOX_ON_TARGET) check_key ^= check_box[s];
        }
}

void memo_ranked_boxes(int16_t *boxes) {
    int n = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if ((board[s] == CELL_BOX || board[s] == CELL_BOX_ON_TARGET) && n < MAX_RANKED_BOXES)
                boxes[n++] = static_cast<int16_t>(s);
        }
}

uint16_t *memo_record(PushCode *list, int *count, ListMaker make, const int16_t *boxes) {
    const int man = square_index(man_row, man_col);
    const uint64_t key = hash_key ^ man_keys[man];
    const uint32_t tag = static_cast<uint32_t>(key >> 32);
    // The split bits: the key's next position bits below its line.
    const uint64_t place = static_cast<uint64_t>(static_cast<uint32_t>(key)) * memo_lines;
    const uint32_t home = static_cast<uint32_t>(place >> 32);
    const uint32_t check = ((check_key ^ check_man[man]) & RECORD_CHECK_MASK) |
                           (static_cast<uint32_t>(place) >> (32 - RECORD_SPLIT_WIDTH))
                               << RECORD_SPLIT_SHIFT;
    uint16_t *found = find_in_line(memo[home], tag, check);
    if (found == nullptr) found = find_in_line(memo[home ^ 1], tag, check);
    if (found != nullptr) {
        const int n = record_count(read_word(found + 2));
        uint16_t *const entries = found + RECORD_HEAD_HALVES;
        for (int i = 0; i < n; ++i) list[i] = record_code(entries, i, boxes);
        *count = n;
        return entries;
    }
    if (*count < 0) {
        uint32_t again;  // counted when the position was met
        *count = make(list, &again);
    }
    const int halves = *count * memo_entry_halves;
    if (halves > MEMO_LINE_HALVES - RECORD_HEAD_HALVES) return nullptr;
    uint16_t entries[MEMO_LINE_HALVES];
    for (int i = 0; i < *count; ++i) {
        if (memo_entry_halves == 2) {
            entries[2 * i] = list[i];
            entries[2 * i + 1] = 0;
        } else {
            int rank = 0;
            while (rank < box_count && boxes[rank] != (list[i] >> 2)) ++rank;
            if (rank == box_count) return nullptr;  // not among the boxes given: no record
            entries[i] = static_cast<uint16_t>(rank << COMPACT_RANK_SHIFT |
                                               (list[i] & 3) << COMPACT_DIR_SHIFT);
        }
    }
    uint16_t *const stored =
        put_in_pair(home, tag, check | static_cast<uint32_t>(*count + 1), entries, halves);
    if (stored != nullptr && ++memo_records > memo_lines / 2 && 2 * memo_lines <= memo_max_lines) {
        double_lines();
        memo_records = 0;
        return nullptr;  // moved
    }
    return stored;
}

void set_memo_limits(int first_line_bits, int max_line_bits) {
    if (!memo_allocated) allocate_memo(table_bytes());
    const auto lines = [](int bits) {
        return bits < 1 ? 2u : bits > 26 ? 1u << 26 : 1u << bits;
    };
    memo_max_lines = lines(max_line_bits) < memo_all_lines ? lines(max_line_bits) : memo_all_lines;
    memo_first_lines = lines(first_line_bits) < memo_max_lines ? lines(first_line_bits) : memo_max_lines;
    if (memo_first_lines < memo_max_lines >> GROWTH_STEPS) memo_first_lines = memo_max_lines >> GROWTH_STEPS;
    memo_used_lines = memo_all_lines;
    clear_memo();
    memo_board_signature = 0;
}

uint64_t memo_signature(int kind) { return board_signature(kind); }

}  // namespace search_detail

void memo_allocate(uint64_t table_size) { search_detail::allocate_memo(table_size); }

}  // namespace soko
