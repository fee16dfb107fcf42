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

uint32_t check_box[GRID_SIZE];
uint32_t check_man[GRID_SIZE];
uint32_t check_key = 0;

namespace {

// The lines in use start at the front and double, until all are in use,
// while the records outnumber half of them: small runs touch little memory. A
// doubling moves each record to the one of its line's two successors its key
// now picks. A line full for a new record keeps what it holds: iterative
// deepening meets the positions of the early iterations again in every later
// one, so the records kept first are the ones met most often.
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

// Everything besides the boxes and the man that the lists depend on.
uint64_t board_signature(int kind) {
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix(static_cast<uint64_t>(kind));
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

// Words a line's records take from its front.
int line_fill(const MemoLine &line) {
    int i = 0;
    while (i + 1 < MEMO_LINE_WORDS && line.word[i + 1] != 0) i += 2 + record_count(line.word[i + 1]);
    return i;
}

uint32_t *put_record(MemoLine &line, uint32_t tag, uint32_t head, const uint32_t *moves, int count) {
    const int at = line_fill(line);
    if (at + 2 + count > MEMO_LINE_WORDS) return nullptr;
    line.word[at] = tag;
    line.word[at + 1] = head;
    std::memcpy(&line.word[at + 2], moves, sizeof(uint32_t) * count);
    return &line.word[at + 2];
}

// From lines in use to twice as many, the highest line first: the two lines
// a line's records go to are then empty.
void double_lines() {
    ++memo_generation;
    const uint32_t old_lines = memo_lines;
    memo_lines = 2 * old_lines;
    if (memo_used_lines < memo_lines) memo_used_lines = memo_lines;
    for (uint32_t l = old_lines; l-- > 0;) {
        const MemoLine line = memo[l];
        std::memset(&memo[l], 0, sizeof(MemoLine));
        for (int i = 0; i + 1 < MEMO_LINE_WORDS && line.word[i + 1] != 0;) {
            const int count = record_count(line.word[i + 1]);
            // The key's low word is gone; the record's split bits tell.
            uint32_t head = line.word[i + 1];
            const uint32_t to = 2 * l + ((head >> (RECORD_SPLIT_SHIFT + RECORD_SPLIT_WIDTH - 1)) & 1);
            head = (head & ~RECORD_SPLIT_BITS) | ((head << 1) & RECORD_SPLIT_BITS);
            put_record(memo[to], line.word[i], head, &line.word[i + 2], count);
            i += 2 + count;
        }
    }
}

}  // namespace

void memo_allocate(uint64_t bytes) {
    if (memo_allocated) return;
    memo_allocated = true;
    uint64_t lines = bytes / sizeof(MemoLine);
    if (lines > (uint64_t{1} << 28)) lines = uint64_t{1} << 28;
    // A whole number of doublings from the first lines to all.
    lines &= ~((uint64_t{1} << GROWTH_STEPS) - 1);
    if (lines <= FALLBACK_LINES || lines * sizeof(MemoLine) > SIZE_MAX - sizeof(MemoLine)) return;
    const size_t size = static_cast<size_t>(lines * sizeof(MemoLine));
    // calloc gives zeroed pages that are backed only once written.
    char *block = static_cast<char *>(std::calloc(size + sizeof(MemoLine), 1));
    if (block == nullptr) return;  // the small fixed memo serves: slower, no different
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + sizeof(MemoLine) - 1) &
                              ~static_cast<uintptr_t>(sizeof(MemoLine) - 1);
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
    if (!memo_allocated) memo_allocate(table_bytes() / 2);
    if (!check_tables_made) make_check_tables();
    const uint64_t signature = board_signature(kind);
    if (signature != memo_board_signature) {
        clear_memo();
        memo_board_signature = signature;
    }
    check_key = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (board[s] == CELL_BOX || board[s] == CELL_BOX_ON_TARGET) check_key ^= check_box[s];
        }
}

uint32_t *memo_record(PushCode *list, int *count, ListMaker make) {
    const int man = square_index(man_row, man_col);
    const uint64_t key = hash_key ^ man_keys[man];
    const uint32_t check = check_key ^ check_man[man];
    const uint32_t tag = static_cast<uint32_t>(key >> 32);
    MemoLine &line = memo_line(key);
    // The check bits, and the split bits: the key's next position bits below
    // its line.
    const uint32_t below = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<uint32_t>(key)) * memo_lines);
    const uint32_t want = (check & RECORD_CHECK_MASK) |
                          (below >> (32 - RECORD_SPLIT_WIDTH)) << RECORD_SPLIT_SHIFT;
    for (int i = 0; i + 1 < MEMO_LINE_WORDS;) {
        const uint32_t head = line.word[i + 1];
        if (head == 0) break;
        const int n = record_count(head);
        if (line.word[i] == tag && ((head ^ want) & RECORD_CHECK_MASK) == 0) {
            uint32_t *const moves = &line.word[i + 2];
            for (int k = 0; k < n; ++k) list[k] = static_cast<PushCode>(moves[k]);
            *count = n;
            return moves;
        }
        i += 2 + n;
    }
    if (*count < 0) {
        uint32_t again;  // counted when the position was met
        *count = make(list, &again);
    }
    if (*count > MEMO_LINE_WORDS - 2) return nullptr;
    uint32_t moves[MEMO_LINE_WORDS];
    for (int k = 0; k < *count; ++k) moves[k] = list[k];
    uint32_t *const stored =
        put_record(line, tag, want | static_cast<uint32_t>(*count + 1), moves, *count);
    if (stored != nullptr && ++memo_records > memo_lines / 2 && 2 * memo_lines <= memo_max_lines) {
        double_lines();
        memo_records = 0;
        return nullptr;  // moved
    }
    return stored;
}

void set_memo_limits(int first_line_bits, int max_line_bits) {
    if (!memo_allocated) memo_allocate(table_bytes() / 2);
    const auto lines = [](int bits) {
        return bits < 0 ? 1u : bits > 26 ? 1u << 26 : 1u << bits;
    };
    memo_max_lines = lines(max_line_bits) < memo_all_lines ? lines(max_line_bits) : memo_all_lines;
    memo_first_lines = lines(first_line_bits) < memo_max_lines ? lines(first_line_bits) : memo_max_lines;
    if (memo_first_lines < memo_max_lines >> GROWTH_STEPS) memo_first_lines = memo_max_lines >> GROWTH_STEPS;
    memo_used_lines = memo_all_lines;
    clear_memo();
    memo_board_signature = 0;
}

}  // namespace search_detail
}  // namespace soko
