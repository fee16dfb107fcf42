// The transposition table: buckets of lsize 8-byte entries with a round-robin
// replacement cursor per bucket.
#pragma once

#include <cstddef>
#include <cstdint>

namespace soko {

// Low word: bits 0-8 stored remaining depth + 1, bits 9-16 level, the rest the
// key tag (see tag_low_mask); high word: the key's high word.
struct HashEntry {
    uint32_t low;
    uint32_t high;
};
static_assert(sizeof(HashEntry) == 8, "an entry is 8 bytes");

constexpr uint32_t REMAINING_MASK = 0x1FF;
constexpr uint32_t LEVEL_MASK = 0x1FE00;
constexpr int LEVEL_SHIFT = 9;
constexpr int MAX_STORED_REMAINING = 510;  // remaining + 1 must fit in 9 bits
constexpr int MAX_STORED_LEVEL = 255;

// Sizes, set by set_table_sizes before allocation.
extern int hashbits;
extern unsigned long lsize;
extern unsigned long hashsize;
extern uint32_t hashmask;
extern uint32_t hashhigh_low;   // low word of the complement of hashmask
extern uint32_t hashhigh_high;  // high word: all ones
extern uint32_t tag_low_mask;   // key bits of the low word kept in an entry
extern unsigned long last_slot;

extern HashEntry *hash_table;
extern uint8_t *bucket_cursor;

// Counters, cumulative over the run.
extern uint32_t entries_used;
extern uint64_t entries_reused;
extern uint64_t hash_hits;
extern uint64_t hash_cutoffs;

// Board saving of the pulls mode.
extern int save_boards;
extern int saved_boards;
extern char *save_path;
extern size_t save_prefix_len;
extern int save_failed;  // set when a board file could not be written

// Works out hashsize, hashmask, hashhigh, the tag mask and last_slot.
void set_table_sizes(int bits, unsigned long slots);
// Size of the table in bytes, worked out in 64 bits.
uint64_t table_bytes();
// Allocates the table and the cursors; 1 after the failure messages.
int tt_allocate();
// Sets save_path to the prefix with room for the running number; 1 when out of memory.
int set_save_prefix(const char *prefix);

// The parts of tt_visit out of line: an empty slot takes the key; a full
// bucket (its index b) gives it the slot under its cursor. Both return 0.
int tt_record_new(HashEntry *slot, uint32_t stored, uint32_t tag, uint32_t key_high);
int tt_record_full(size_t b, uint32_t stored, uint32_t tag, uint32_t key_high);

// 1: the position was searched with at least this remaining depth (cut off);
// 0: recorded, search it. Inline: the searches make one lookup a node.
inline int tt_visit(int remaining, uint32_t key_low, uint32_t key_high) {
    const size_t b = key_low & hashmask;
    HashEntry *const bucket = hash_table + b * lsize;
    const uint32_t tag = key_low & tag_low_mask;
    const uint32_t stored = static_cast<uint32_t>(remaining) + 1;
    HashEntry *const end = bucket + lsize;
    for (HashEntry *e = bucket; e != end; ++e) {
        if ((e->low | e->high) == 0) return tt_record_new(e, stored, tag, key_high);
        if ((e->low & tag_low_mask) == tag && e->high == key_high) {
            ++hash_hits;
            if ((e->low & REMAINING_MASK) > static_cast<uint32_t>(remaining)) return 1;
            e->low = (e->low & LEVEL_MASK) | stored | tag;
            return 0;
        }
    }
    return tt_record_full(b, stored, tag, key_high);
}

// The table starts on a cache line boundary.
constexpr uintptr_t TT_LINE_BYTES = 64;
// Starts loading the bucket of a key whose lookup is coming. The empty asm
// marks the helper as doing something: without it GCC drops a call of an
// inline function that does nothing but prefetch.
inline void tt_prefetch(uint32_t key_low) {
    const HashEntry *const bucket = hash_table + static_cast<size_t>(key_low & hashmask) * lsize;
    __builtin_prefetch(bucket);
    asm volatile("" : : "r"(bucket));
}
void tt_clear_level(int level);

}  // namespace soko
