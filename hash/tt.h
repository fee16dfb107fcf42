// The transposition table: buckets of lsize 8-byte entries with a round-robin
// replacement cursor per bucket. An iteration deeper than those entries hold
// turns it, once, into a table of 16-byte entries with the same buckets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/inline.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The wide layout: the whole key (less the bits an 8-byte entry could not
// keep, see wide_key_mask), the remaining depth + 1 (0: empty) and the level.
struct WideEntry {
    uint64_t key;
    uint32_t stored_remaining;
    uint32_t level;
};
static_assert(sizeof(WideEntry) == 16, "a wide entry is 16 bytes");

// Sizes, set by set_table_sizes before allocation.
extern int hashbits;
extern unsigned long lsize;
extern unsigned long hashsize;
extern uint32_t hashmask;
extern uint32_t hashhigh_low;   // low word of the complement of hashmask
extern uint32_t hashhigh_high;  // high word: all ones
extern uint32_t tag_low_mask;   // key bits of the low word kept in an entry
extern unsigned long last_slot;

extern HashEntry *hash_table;  // null once the table is wide
extern uint8_t *bucket_cursor;
extern int wide_entries;        // 1: the table is wide_table
extern WideEntry *wide_table;
extern uint64_t wide_key_mask;  // key bits a wide entry keeps and compares
// The table in use as bytes, for loading a bucket ahead in either layout.
extern const char *tt_bucket_base;
extern size_t tt_bucket_bytes;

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
// Bytes of one entry in the layout in use: 8, or 16 once wide.
int entry_bytes();
// Size of the table in bytes in the layout in use, worked out in 64 bits.
uint64_t table_bytes();
// Allocates the table (8-byte entries) and the cursors; 1 after the failure messages.
int tt_allocate();
// Turns the table into 16-byte entries: every entry moves to the same slot of
// the same bucket, the cursors stay. 1 after the allocation's message, the
// 8-byte table unchanged.
int tt_widen();
// A larger, empty table of 2^bits buckets of the same size, in the layout
// in use, for the memory the pruned searches no longer need: the entries
// held so far are dropped, as a table may always lose them; a shared table
// stays shared. 1, the table unchanged, when it would be no larger or the
// system refuses. Not while processes forked since share it.
int tt_grow(int bits);
// Moves the table into memory shared with the processes forked later, so
// that they search with one table; a later switch to wide entries stays
// shared. 1 when the system refuses (the table stays as it was).
int tt_share();
// Sets save_path to the prefix with room for the running number; 1 when out of memory.
int set_save_prefix(const char *prefix);

// The parts of tt_visit out of line: an empty slot takes the key; a full
// bucket (its index b) gives it the slot under its cursor. Both return 0.
int tt_record_new(HashEntry *slot, uint32_t stored, uint32_t tag, uint32_t key_high);
int tt_record_full(size_t b, uint32_t stored, uint32_t tag, uint32_t key_high);

// The entry a found slot leads to: a hit (cut off when it was searched deep
// enough, else its depth is raised) or a new position in an empty slot.
SOKO_ALWAYS_INLINE int tt_take_slot(HashEntry *e, int remaining, uint32_t stored, uint32_t tag, uint32_t key_high) {
    if (__builtin_expect((e->low | e->high) == 0, 0)) return tt_record_new(e, stored, tag, key_high);
    ++hash_hits;
    if ((e->low & REMAINING_MASK) > static_cast<uint32_t>(remaining)) return 1;
    e->low = (e->low & LEVEL_MASK) | stored | tag;
    return 0;
}

#if defined(__SSE2__)
// Bits 2i and 2i + 1: entry i of the four at BUCKET is empty or holds the key.
// One compare of the whole bucket in place of a branch per entry: where in the
// bucket a position stands is random, so those branches were mispredicted.
SOKO_ALWAYS_INLINE unsigned tt_four_slots(const HashEntry *bucket, __m128i wanted, __m128i kept) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bucket));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bucket + 2));
    const unsigned same = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(a, kept), wanted)))) |
                          static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(b, kept), wanted)))) << 4;
    const unsigned empty = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, zero)))) |
                           static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, zero)))) << 4;
    return ((same & (same >> 1)) | (empty & (empty >> 1))) & 0x55u;
}
#endif

// 1: the position was searched with at least this remaining depth (cut off);
// 0: recorded, search it. One function per layout; tt_visit picks the one in
// use. The narrow one is inline: the searches make one lookup a node. The
// first slot that is empty or holds the key is taken.
SOKO_ALWAYS_INLINE int tt_visit_narrow(int remaining, uint32_t key_low, uint32_t key_high) {
    const size_t b = key_low & hashmask;
    HashEntry *const bucket = hash_table + b * lsize;
    const uint32_t tag = key_low & tag_low_mask;
    const uint32_t stored = static_cast<uint32_t>(remaining) + 1;
#if defined(__SSE2__)
    if (__builtin_expect(lsize == 4, 1)) {
        const __m128i wanted = _mm_set_epi32(static_cast<int>(key_high), static_cast<int>(tag),
                                             static_cast<int>(key_high), static_cast<int>(tag));
        const __m128i kept = _mm_set_epi32(-1, static_cast<int>(tag_low_mask), -1, static_cast<int>(tag_low_mask));
        const unsigned found = tt_four_slots(bucket, wanted, kept);
        if (__builtin_expect(found == 0, 0)) return tt_record_full(b, stored, tag, key_high);
        return tt_take_slot(bucket + (__builtin_ctz(found) >> 1), remaining, stored, tag, key_high);
    }
#endif
    HashEntry *const end = bucket + lsize;
    for (HashEntry *e = bucket; e != end; ++e) {
        if ((e->low | e->high) == 0 || ((e->low & tag_low_mask) == tag && e->high == key_high))
            return tt_take_slot(e, remaining, stored, tag, key_high);
    }
    return tt_record_full(b, stored, tag, key_high);
}
int tt_visit_wide(int remaining, uint32_t key_low, uint32_t key_high);
SOKO_ALWAYS_INLINE int tt_visit(int remaining, uint32_t key_low, uint32_t key_high) {
    if (__builtin_expect(wide_entries, 0)) return tt_visit_wide(remaining, key_low, key_high);
    return tt_visit_narrow(remaining, key_low, key_high);
}

// The table starts on a cache line boundary.
constexpr uintptr_t TT_LINE_BYTES = 64;
// Starts loading the bucket of a key whose lookup is coming. The empty asm
// marks the helper as doing something: without it GCC drops a call of an
// inline function that does nothing but prefetch.
SOKO_ALWAYS_INLINE void tt_prefetch(uint32_t key_low) {
    const char *const bucket = tt_bucket_base + static_cast<size_t>(key_low & hashmask) * tt_bucket_bytes;
    __builtin_prefetch(bucket);
    asm volatile("" : : "r"(bucket));
}
void tt_clear_level(int level);

}  // namespace soko
