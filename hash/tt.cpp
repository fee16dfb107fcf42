// The transposition table: sizing, allocation, the change to wide entries,
// lookup and record, level clearing and the board saving hook of the pulls mode.
#include "hash/tt.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "board/board.h"
#include "common/alloc.h"
#include "common/settings.h"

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
int wide_entries = 0;
WideEntry *wide_table = nullptr;
const char *tt_bucket_base = nullptr;
size_t tt_bucket_bytes = 0;

namespace {
// The blocks the tables were carved from (they start on a cache line inside).
void *narrow_block = nullptr;
void *wide_block = nullptr;
// The table in memory shared with the processes of -j (tt_share), or null.
void *shared_block = nullptr;
size_t shared_bytes = 0;

// A zero-filled block with room to start the table on a cache line; the
// line-aligned start, or null after the allocation's message (none when
// quiet).
void *line_aligned_alloc(uint64_t entries, size_t entry_size, void **block, bool quiet = false) {
    const uint64_t line_entries = TT_LINE_BYTES / entry_size;
    *block = nullptr;
    if (entries > SIZE_MAX / entry_size - line_entries) {
        // Too large to ask for: report it as the allocation would.
        if (!quiet) fprintf(stderr, "Not enough memory ! (error from calloc)\n");
        return nullptr;
    }
    const size_t count = static_cast<size_t>(entries + line_entries);
    *block = quiet ? std::calloc(count, entry_size) : zero_alloc(count, entry_size);
    if (*block == nullptr) return nullptr;
    return reinterpret_cast<void *>((reinterpret_cast<uintptr_t>(*block) + TT_LINE_BYTES - 1) &
                                    ~static_cast<uintptr_t>(TT_LINE_BYTES - 1));
}
}  // namespace
uint64_t wide_key_mask = ~uint64_t{0};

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
    // A wide entry made from an 8-byte one lacks those bits too; they stay
    // out of every comparison so that it still finds its position.
    wide_key_mask = ~static_cast<uint64_t>((REMAINING_MASK | LEVEL_MASK) & ~hashmask);
    last_slot = slots - 1;
}

int entry_bytes() { return wide_entries ? static_cast<int>(sizeof(WideEntry)) : static_cast<int>(sizeof(HashEntry)); }

uint64_t table_bytes() {
    return static_cast<uint64_t>(hashsize) * lsize * static_cast<uint64_t>(entry_bytes());
}


int tt_allocate() {
    free(narrow_block);
    narrow_block = nullptr;
#if defined(__linux__)
    // A table allocated again is the process's own.
    if (shared_block != nullptr) munmap(shared_block, shared_bytes);
    shared_block = nullptr;
#endif
    free(wide_block);
    wide_block = nullptr;
    wide_table = nullptr;
    wide_entries = 0;
    uint64_t entries = static_cast<uint64_t>(hashsize) * lsize;
    uint64_t bytes = table_bytes();
    // A bucket of four or eight entries then lies within one cache line.
    hash_table = static_cast<HashEntry *>(line_aligned_alloc(entries, sizeof(HashEntry), &narrow_block));
    if (hash_table == nullptr) {
        fprintf(stderr, "Couldn't allocate hash table !\n");
        fprintf(stderr, "Try redusing hash index size og hash bucket size !\n");
        fprintf(stderr, "Hash index size = %lu, hash bucket size = %lu !\n", hashsize, lsize);
        fprintf(stderr, "giving a total hash table size of %" PRIu64 " !\n", bytes);
        return 1;
    }
    advise_large_pages(hash_table, bytes);
    tt_bucket_base = reinterpret_cast<const char *>(hash_table);
    tt_bucket_bytes = lsize * sizeof(HashEntry);
    free(bucket_cursor);  // a table allocated again gets new cursors
    bucket_cursor = static_cast<uint8_t *>(zero_alloc(hashsize, 1));
    if (bucket_cursor == nullptr) return 1;
    return 0;
}

int tt_widen() {
    if (wide_entries) return 0;
    const uint64_t entries = static_cast<uint64_t>(hashsize) * lsize;
    void *block;
    WideEntry *wide = static_cast<WideEntry *>(line_aligned_alloc(entries, sizeof(WideEntry), &block));
    if (wide == nullptr) return 1;
    advise_large_pages(wide, entries * sizeof(WideEntry));
    // The bucket index is implied by the slot; the empty slots stay zero, so
    // the pages of a sparse table are not all touched.
    const size_t count = static_cast<size_t>(entries);
    for (size_t i = 0; i < count; ++i) {
        const HashEntry &e = hash_table[i];
        if ((e.low | e.high) == 0) continue;
        const uint32_t bucket = static_cast<uint32_t>(i / lsize);
        wide[i].key = (static_cast<uint64_t>(e.high) << 32) | (e.low & tag_low_mask) | bucket;
        wide[i].stored_remaining = e.low & REMAINING_MASK;
        wide[i].level = (e.low & LEVEL_MASK) >> LEVEL_SHIFT;
    }
    free(narrow_block);
    narrow_block = nullptr;
    hash_table = nullptr;
    wide_block = block;
    wide_table = wide;
    wide_entries = 1;
    tt_bucket_base = reinterpret_cast<const char *>(wide_table);
    tt_bucket_bytes = lsize * sizeof(WideEntry);
    if (shared_block != nullptr) tt_share();
    return 0;
}

int tt_grow(int bits) {
    if (bits <= hashbits || bits > 30) return 1;
    const uint64_t buckets = uint64_t{1} << bits;
    const size_t size = wide_entries ? sizeof(WideEntry) : sizeof(HashEntry);
    const size_t bytes = static_cast<size_t>(buckets * lsize) * size;
    // Quietly: without it the search goes on with the table it has. A
    // shared table stays shared: the workers are forked afresh for each
    // iteration, so none holds the old one.
    void *block = nullptr, *table = nullptr;
    if (shared_block != nullptr) {
#if defined(__linux__)
        table = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (table == MAP_FAILED) table = nullptr;
#endif
    } else {
        table = line_aligned_alloc(buckets * lsize, size, &block, true);
    }
    uint8_t *cursors = table == nullptr ? nullptr : static_cast<uint8_t *>(std::calloc(static_cast<size_t>(buckets), 1));
    if (cursors == nullptr) {
#if defined(__linux__)
        if (shared_block != nullptr && table != nullptr) munmap(table, bytes);
#endif
        std::free(block);
        return 1;
    }
    std::free(narrow_block);
    std::free(wide_block);
    narrow_block = wide_block = nullptr;
#if defined(__linux__)
    if (shared_block != nullptr) {
        munmap(shared_block, shared_bytes);
        shared_block = table;
        shared_bytes = bytes;
    }
#endif
    std::free(bucket_cursor);
    bucket_cursor = cursors;
    set_table_sizes(bits, lsize);
    if (wide_entries) {
        wide_block = block;
        wide_table = static_cast<WideEntry *>(table);
    } else {
        narrow_block = block;
        hash_table = static_cast<HashEntry *>(table);
    }
    advise_large_pages(table, bytes);
    tt_bucket_base = static_cast<const char *>(table);
    return 0;
}

int tt_share() {
#if defined(__linux__)
    const size_t bytes = static_cast<size_t>(table_bytes());
    void *shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return 1;
    // Only the entries in use are copied, so that the pages of a sparse
    // table stay untouched.
    const size_t entries = static_cast<size_t>(hashsize) * lsize;
    if (wide_entries) {
        WideEntry *to = static_cast<WideEntry *>(shared);
        for (size_t i = 0; i < entries; ++i)
            if (wide_table[i].stored_remaining != 0) to[i] = wide_table[i];
        free(wide_block);
        wide_block = nullptr;
        wide_table = to;
        tt_bucket_base = reinterpret_cast<const char *>(to);
    } else {
        HashEntry *to = static_cast<HashEntry *>(shared);
        for (size_t i = 0; i < entries; ++i)
            if ((hash_table[i].low | hash_table[i].high) != 0) to[i] = hash_table[i];
        free(narrow_block);
        narrow_block = nullptr;
        hash_table = to;
        tt_bucket_base = reinterpret_cast<const char *>(to);
    }
    if (shared_block != nullptr) munmap(shared_block, shared_bytes);
    shared_block = shared;
    shared_bytes = bytes;
    return 0;
#else
    return 1;
#endif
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

int tt_visit_wide(int remaining, uint32_t key_low, uint32_t key_high) {
    const size_t b = key_low & hashmask;
    WideEntry *const bucket = wide_table + b * lsize;
    const uint64_t key = ((static_cast<uint64_t>(key_high) << 32) | key_low) & wide_key_mask;
    const uint32_t stored = static_cast<uint32_t>(remaining) + 1;
    WideEntry *const end = bucket + lsize;
    for (WideEntry *e = bucket; e != end; ++e) {
        if (e->stored_remaining == 0) {
            // Past the levels of narrow entries a harvest with reused
            // entries saves nothing more: it stops after this iteration.
            if (save_boards && !save_failed && entries_reused == 0) save_board();
            e->key = key;
            e->stored_remaining = stored;
            e->level = depth < 0 ? 0u : static_cast<uint32_t>(depth);
            ++entries_used;
            return 0;
        }
        if (e->key == key) {
            ++hash_hits;
            if (e->stored_remaining > static_cast<uint32_t>(remaining)) return 1;
            e->stored_remaining = stored;
            return 0;
        }
    }
    const unsigned long s = bucket_cursor[b];
    bucket_cursor[b] = static_cast<uint8_t>(s >= last_slot ? 0 : s + 1);
    bucket[s].key = key;
    bucket[s].stored_remaining = stored;
    bucket[s].level = 0;
    ++entries_reused;
    return 0;
}

namespace {
unsigned long clear_wide_level(int level) {
    unsigned long cleared = 0;
    if (level < 0) return 0;
    const uint32_t wanted = static_cast<uint32_t>(level);
    const size_t count = static_cast<size_t>(hashsize) * lsize;
    for (size_t i = 0; i < count; ++i) {
        WideEntry &e = wide_table[i];
        if (e.stored_remaining != 0 && e.level == wanted) {
            e = WideEntry{0, 0, 0};
            ++cleared;
        }
    }
    return cleared;
}
}  // namespace

void tt_clear_level(int level) {
    unsigned long cleared = 0;
    if (wide_entries) {
        cleared = clear_wide_level(level);
    } else if (level >= 0 && level <= MAX_STORED_LEVEL) {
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
