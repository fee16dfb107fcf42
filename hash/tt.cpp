// The transposition table: sizing, allocation, lookup and record, level clearing
// and the board saving hook of the pulls mode.
#include "hash/tt.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "board/board.h"
#include "run/run.h"

namespace soko {

int hashbits = 19;
unsigned long lsize = 4;
unsigned long hashsize = 1UL << 19;
uint32_t hashmask = 0x7FFFFu;
uint32_t hashhigh_low = 0xFFF80000u;
uint32_t hashhigh_high = 0xFFFFFFFFu;
uint32_t tag_low_mask = 0xFFF80000u;
unsigned long last_slot = 3;

HashEntry *hash_table = nullptr;
uint8_t *bucket_cursor = nullptr;

uint32_t entries_used = 0;
uint64_t entries_reused = 0;
uint64_t hash_hits = 0;
uint64_t hash_cutoffs = 0;

int save_boards = 0;
int saved_boards = 0;
char *save_path = nullptr;
size_t save_prefix_len = 0;
int save_failed = 0;

namespace {
// Room after the prefix: an int in "%04d" (up to 11 characters), ".out" and the zero.
constexpr size_t SAVE_SUFFIX_ROOM = 11 + 4 + 1;
}  // namespace

void set_table_sizes(int bits, unsigned long slots) {
    hashbits = bits;
    lsize = slots;
    hashsize = 1UL << bits;
    hashmask = static_cast<uint32_t>(hashsize - 1);
    hashhigh_low = ~hashmask;
    hashhigh_high = 0xFFFFFFFFu;
    // Bits 0-16 of the low word hold the stored fields, so the tag keeps only
    // the key bits above them; below 17 index bits the bits in between are lost.
    tag_low_mask = ~hashmask & ~(REMAINING_MASK | LEVEL_MASK);
    last_slot = slots - 1;
}

uint64_t table_bytes() {
    return static_cast<uint64_t>(hashsize) * lsize * sizeof(HashEntry);
}

int tt_allocate() {
    uint64_t entries = static_cast<uint64_t>(hashsize) * lsize;
    uint64_t bytes = table_bytes();
    hash_table = nullptr;
    // A cache line more, so that the table starts on a line boundary and a
    // bucket of four or eight entries lies within one line.
    constexpr uint64_t LINE_ENTRIES = TT_LINE_BYTES / sizeof(HashEntry);
    if (entries <= SIZE_MAX - LINE_ENTRIES && bytes <= SIZE_MAX - TT_LINE_BYTES) {
        void *block = zero_alloc(static_cast<size_t>(entries + LINE_ENTRIES), sizeof(HashEntry));
        if (block != nullptr) {
            const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + TT_LINE_BYTES - 1) &
                                    ~static_cast<uintptr_t>(TT_LINE_BYTES - 1);
            hash_table = reinterpret_cast<HashEntry *>(start);
        }
    } else {
        // Too large to ask for: report it as the allocation would.
        fprintf(stderr, "Not enough memory ! (error from calloc)\n");
    }
    if (hash_table == nullptr) {
        fprintf(stderr, "Couldn't allocate hash table !\n");
        fprintf(stderr, "Try redusing hash index size og hash bucket size !\n");
        fprintf(stderr, "Hash index size = %lu, hash bucket size = %lu !\n", hashsize, lsize);
        fprintf(stderr, "giving a total hash table size of %" PRIu64 " !\n", bytes);
        return 1;
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Lookups land anywhere in the table; large pages spare most of the
    // address translation misses. Only the whole 2 MiB pages inside it qualify.
    constexpr uintptr_t LARGE_PAGE = uintptr_t{1} << 21;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(hash_table) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(hash_table) + static_cast<uintptr_t>(bytes)) & ~(LARGE_PAGE - 1);
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
    bucket_cursor = static_cast<uint8_t *>(zero_alloc(hashsize, 1));
    if (bucket_cursor == nullptr) return 1;
    return 0;
}

int set_save_prefix(const char *prefix) {
    size_t len = strlen(prefix);
    char *path = static_cast<char *>(zero_alloc(len + SAVE_SUFFIX_ROOM, 1));
    if (path == nullptr) return 1;
    memcpy(path, prefix, len);
    free(save_path);
    save_path = path;
    save_prefix_len = len;
    return 0;
}

namespace {
// Writes the current board to the next numbered file; after the first failure
// no more files are written in this run.
void save_board() {
    snprintf(save_path + save_prefix_len, SAVE_SUFFIX_ROOM, "%04d.out", saved_boards);
    if (write_board_file(save_path) == 0) ++saved_boards;
    else save_failed = 1;
}
}  // namespace

int tt_record_new(HashEntry *slot, uint32_t stored, uint32_t tag, uint32_t key_high) {
    if (save_boards && !save_failed) save_board();
    // Levels beyond the field share its top value rather than spill.
    uint32_t level = depth < 0 ? 0u
                     : depth > MAX_STORED_LEVEL ? static_cast<uint32_t>(MAX_STORED_LEVEL)
                                                : static_cast<uint32_t>(depth);
    slot->low = (level << LEVEL_SHIFT) | stored | tag;
    slot->high = key_high;
    ++entries_used;
    return 0;
}

int tt_record_full(size_t b, uint32_t stored, uint32_t tag, uint32_t key_high) {
    // Overwrite the slot under the cursor, which then moves on.
    HashEntry *const bucket = hash_table + b * lsize;
    const unsigned long s = bucket_cursor[b];
    bucket_cursor[b] = static_cast<uint8_t>(s >= last_slot ? 0 : s + 1);
    bucket[s].low = stored | tag;
    bucket[s].high = key_high;
    ++entries_reused;
    return 0;
}

void tt_clear_level(int level) {
    unsigned long cleared = 0;
    if (level >= 0 && level <= MAX_STORED_LEVEL) {
        const uint32_t field = static_cast<uint32_t>(level) << LEVEL_SHIFT;
        const size_t count = static_cast<size_t>(hashsize) * lsize;
        for (size_t i = 0; i < count; ++i) {
            HashEntry &e = hash_table[i];
            if ((e.low | e.high) != 0 && (e.low & LEVEL_MASK) == field) {
                e.low = 0;
                e.high = 0;
                ++cleared;
            }
        }
    }
    printf("Cleared %lu entries !\n", cleared);
}

}  // namespace soko
