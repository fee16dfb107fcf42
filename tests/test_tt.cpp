// Transposition table: sizing, allocation, lookup and record, replacement,
// level clearing and the board saving hook.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "board/board.h"
#include "hash/tt.h"
#include "run/run.h"

using namespace soko;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOKO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SOKO_ASAN 1
#endif

#ifdef SOKO_ASAN
// The oversized table must come back as a null pointer, as from calloc.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

void make_table(int bits, unsigned long slots) {
    set_table_sizes(bits, slots);
    ASSERT_EQ(tt_allocate(), 0);
    depth = 0;
    entries_used = 0;
    entries_reused = 0;
    hash_hits = 0;
    save_boards = 0;
    saved_boards = 0;
    save_failed = 0;
}

HashEntry &entry(uint32_t bucket, unsigned long slot) { return hash_table[bucket * lsize + slot]; }

uint32_t stored_level(const HashEntry &e) { return (e.low & LEVEL_MASK) >> LEVEL_SHIFT; }
uint32_t stored_remaining(const HashEntry &e) { return e.low & REMAINING_MASK; }

TEST(TableSizes, MasksAndSizes) {
    struct Case {
        int bits;
        unsigned long slots;
        unsigned long size;
        uint32_t mask, high_low, tag;
        unsigned long last;
        uint64_t bytes;
    };
    const Case cases[] = {
        {19, 4, 524288, 0x7FFFF, 0xFFF80000, 0xFFF80000, 3, 16777216},
        {8, 1, 256, 0xFF, 0xFFFFFF00, 0xFFFE0000, 0, 2048},
        {16, 127, 65536, 0xFFFF, 0xFFFF0000, 0xFFFE0000, 126, 66584576},
        {17, 2, 131072, 0x1FFFF, 0xFFFE0000, 0xFFFE0000, 1, 2097152},
        {31, 127, 2147483648UL, 0x7FFFFFFF, 0x80000000, 0x80000000, 126, 2181843386368ull},
    };
    for (const Case &c : cases) {
        set_table_sizes(c.bits, c.slots);
        EXPECT_EQ(hashbits, c.bits);
        EXPECT_EQ(lsize, c.slots);
        EXPECT_EQ(hashsize, c.size) << c.bits;
        EXPECT_EQ(hashmask, c.mask) << c.bits;
        EXPECT_EQ(hashhigh_low, c.high_low) << c.bits;
        EXPECT_EQ(hashhigh_high, 0xFFFFFFFFu) << c.bits;
        EXPECT_EQ(tag_low_mask, c.tag) << c.bits;
        EXPECT_EQ(last_slot, c.last) << c.bits;
        EXPECT_EQ(table_bytes(), c.bytes) << c.bits;
    }
}

TEST(TableAllocation, TooLargeFailsWithItsMessages) {
#ifndef SOKO_ASAN
    // Cap the address space so that the outcome does not hang on the machine.
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old_limit), 0);
    rlimit cap = old_limit;
    cap.rlim_cur = 64ull << 30;
    if (old_limit.rlim_max != RLIM_INFINITY && old_limit.rlim_max < cap.rlim_cur) cap.rlim_cur = old_limit.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &cap), 0);
#endif
    set_table_sizes(31, 127);
    testing::internal::CaptureStderr();
    int result = tt_allocate();
    std::string err = testing::internal::GetCapturedStderr();
#ifndef SOKO_ASAN
    setrlimit(RLIMIT_AS, &old_limit);
#else
    // The sanitizer adds its own warning line in front.
    if (err.compare(0, 2, "==") == 0) err.erase(0, err.find('\n') + 1);
#endif
    EXPECT_EQ(result, 1);
    EXPECT_EQ(hash_table, nullptr);
    EXPECT_EQ(err,
              "Not enough memory ! (error from calloc)\n"
              "Couldn't allocate hash table !\n"
              "Try redusing hash index size og hash bucket size !\n"
              "Hash index size = 2147483648, hash bucket size = 127 !\n"
              "giving a total hash table size of 2181843386368 !\n");
}

// ---- lookup and record ----

constexpr uint32_t BUCKET = 0x12345;
constexpr uint32_t LOW = 0xABC80000u | BUCKET;
constexpr uint32_t HIGH = 0x13579BDFu;

TEST(TtVisit, InsertHitCutoffAndResearch) {
    make_table(19, 4);
    depth = 5;
    EXPECT_EQ(tt_visit(3, LOW, HIGH), 0);
    EXPECT_EQ(entry(BUCKET, 0).low, (5u << 9) | 4u | 0xABC80000u);
    EXPECT_EQ(entry(BUCKET, 0).high, HIGH);
    EXPECT_EQ(entries_used, 1u);
    EXPECT_EQ(hash_hits, 0u);

    // Same or smaller remaining depth: cut off, entry untouched.
    const HashEntry before = entry(BUCKET, 0);
    EXPECT_EQ(tt_visit(3, LOW, HIGH), 1);
    EXPECT_EQ(tt_visit(0, LOW, HIGH), 1);
    EXPECT_EQ(entry(BUCKET, 0).low, before.low);
    EXPECT_EQ(hash_hits, 2u);

    // More remaining depth in a later iteration: searched again, level kept.
    depth = 9;
    EXPECT_EQ(tt_visit(7, LOW, HIGH), 0);
    EXPECT_EQ(entry(BUCKET, 0).low, (5u << 9) | 8u | 0xABC80000u);
    EXPECT_EQ(entry(BUCKET, 0).high, HIGH);
    EXPECT_EQ(tt_visit(7, LOW, HIGH), 1);
    EXPECT_EQ(hash_hits, 4u);
    EXPECT_EQ(entries_used, 1u);
    EXPECT_EQ(entries_reused, 0u);
    EXPECT_EQ(hash_cutoffs, 0u);  // counted by the searches
    EXPECT_EQ(entry(BUCKET, 1).low | entry(BUCKET, 1).high, 0u);
}

TEST(TtVisit, FieldLimits) {
    make_table(19, 8);
    // Remaining 0 is stored as 1, so the entry is not empty and cuts off a repeat.
    EXPECT_EQ(tt_visit(0, LOW, 0), 0);
    EXPECT_EQ(entry(BUCKET, 0).low, 1u | 0xABC80000u);
    EXPECT_EQ(entry(BUCKET, 0).high, 0u);
    EXPECT_EQ(tt_visit(0, LOW, 0), 1);

    // The largest remaining depth and level stay inside their fields.
    struct Case {
        int depth;
        uint32_t level;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {255, 255}, {256, 255}, {5000, 255}};
    uint32_t high = 1;
    for (const Case &c : cases) {
        depth = c.depth;
        EXPECT_EQ(tt_visit(MAX_STORED_REMAINING, LOW, high), 0);
        const HashEntry &e = entry(BUCKET, high);
        EXPECT_EQ(stored_level(e), c.level) << c.depth;
        EXPECT_EQ(stored_remaining(e), 511u) << c.depth;
        EXPECT_EQ(e.low & ~(REMAINING_MASK | LEVEL_MASK), 0xABC80000u) << c.depth;
        EXPECT_EQ(tt_visit(MAX_STORED_REMAINING, LOW, high), 1) << c.depth;
        ++high;
    }
}

TEST(TtVisit, RoundRobinReplacementInFullBucket) {
    make_table(19, 4);
    depth = 2;
    for (uint32_t h = 1; h <= 4; ++h) EXPECT_EQ(tt_visit(6, LOW, h), 0);
    EXPECT_EQ(entries_used, 4u);
    const unsigned long expected_slot[] = {0, 1, 2, 3, 0};
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t h = 100 + i;
        EXPECT_EQ(tt_visit(i, LOW, h), 0);
        const HashEntry &e = entry(BUCKET, expected_slot[i]);
        EXPECT_EQ(e.high, h);
        EXPECT_EQ(e.low, (i + 1) | 0xABC80000u);  // level 0
        EXPECT_EQ(bucket_cursor[BUCKET], (expected_slot[i] + 1) % 4);
        EXPECT_EQ(entries_reused, i + 1u);
    }
    EXPECT_EQ(entries_used, 4u);
    // The survivors are found where they were put; an evicted key is not.
    EXPECT_EQ(tt_visit(0, LOW, 101), 1);
    EXPECT_EQ(tt_visit(0, LOW, 104), 1);
    EXPECT_EQ(hash_hits, 2u);
    EXPECT_EQ(tt_visit(0, LOW, 100), 0);
    EXPECT_EQ(entries_reused, 6u);
    EXPECT_EQ(entry(BUCKET, 1).high, 100u);
}

TEST(TtVisit, SingleSlotBuckets) {
    make_table(19, 1);
    depth = 3;
    EXPECT_EQ(tt_visit(4, LOW, 1), 0);
    EXPECT_EQ(entries_used, 1u);
    for (uint32_t h = 2; h <= 5; ++h) {
        EXPECT_EQ(tt_visit(4, LOW, h), 0);
        EXPECT_EQ(entry(BUCKET, 0).high, h);
        EXPECT_EQ(entry(BUCKET, 0).low, 5u | 0xABC80000u);
        EXPECT_EQ(bucket_cursor[BUCKET], 0u);
        EXPECT_EQ(entries_reused, h - 1u);
    }
    EXPECT_EQ(entries_used, 1u);
    EXPECT_EQ(tt_visit(4, LOW, 5), 1);
}

TEST(TtVisit, KeysDifferingInOneWord) {
    make_table(19, 4);
    // Only the high word differs: one bucket, two entries.
    EXPECT_EQ(tt_visit(2, LOW, HIGH), 0);
    EXPECT_EQ(tt_visit(2, LOW, HIGH ^ 0x80000000u), 0);
    EXPECT_EQ(entries_used, 2u);
    EXPECT_EQ(hash_hits, 0u);
    EXPECT_EQ(entry(BUCKET, 1).high, HIGH ^ 0x80000000u);
    // Only the index bits differ: another bucket, its own first slot.
    EXPECT_EQ(tt_visit(2, LOW ^ 1u, HIGH), 0);
    EXPECT_EQ(entry(BUCKET ^ 1u, 0).high, HIGH);
    // Only the kept low bits differ: same bucket, no match.
    EXPECT_EQ(tt_visit(2, LOW ^ 0x80000u, HIGH), 0);
    EXPECT_EQ(entry(BUCKET, 2).low & tag_low_mask, (LOW ^ 0x80000u) & tag_low_mask);
    EXPECT_EQ(entries_used, 4u);
    EXPECT_EQ(hash_hits, 0u);
}

// With fewer than 17 index bits the key bits between the index and bit 17
// would fall on the stored fields; they must neither change the fields nor
// let the fields change the match.
TEST(TtVisit, SmallIndexKeepsFieldsAndTagApart) {
    for (int bits : {8, 16}) {
        make_table(bits, 4);
        const uint32_t bucket = 0x5Au & hashmask;
        const uint32_t between = 0x1FFFFu & ~hashmask;  // key bits under the fields
        const uint32_t low = 0xC0FE0000u | between | bucket;
        depth = 3;
        EXPECT_EQ(tt_visit(12, low, HIGH), 0) << bits;
        EXPECT_EQ(stored_level(entry(bucket, 0)), 3u) << bits;
        EXPECT_EQ(stored_remaining(entry(bucket, 0)), 13u) << bits;
        EXPECT_EQ(tt_visit(12, low, HIGH), 1) << bits;
        depth = 8;
        EXPECT_EQ(tt_visit(40, low, HIGH), 0) << bits;
        EXPECT_EQ(stored_level(entry(bucket, 0)), 3u) << bits;
        EXPECT_EQ(stored_remaining(entry(bucket, 0)), 41u) << bits;
        EXPECT_EQ(tt_visit(40, low, HIGH), 1) << bits;
        EXPECT_EQ(hash_hits, 3u) << bits;
        EXPECT_EQ(entries_used, 1u) << bits;

        // Every level and remaining depth: a key always finds its own entry.
        for (int r : {0, 1, 255, 256, 510}) {
            for (int d : {0, 1, 127, 128, 255}) {
                make_table(bits, 4);
                depth = d;
                const uint32_t pattern = ((r + d) % 2) ? between : (0x0AA00u & between);
                const uint32_t key = 0x76540000u | pattern | bucket;
                EXPECT_EQ(tt_visit(r, key, HIGH), 0) << bits << ' ' << r << ' ' << d;
                EXPECT_EQ(tt_visit(r, key, HIGH), 1) << bits << ' ' << r << ' ' << d;
                EXPECT_EQ(entries_used, 1u);
            }
        }

        // Keys that differ in the kept bits above 16 stay apart.
        make_table(bits, 4);
        depth = 255;
        EXPECT_EQ(tt_visit(510, 0x00000000u | bucket, HIGH), 0) << bits;
        EXPECT_EQ(tt_visit(510, 0x00020000u | bucket, HIGH), 0) << bits;
        EXPECT_EQ(tt_visit(510, 0x80000000u | bucket, HIGH), 0) << bits;
        EXPECT_EQ(entries_used, 3u) << bits;
        EXPECT_EQ(hash_hits, 0u) << bits;
    }
}

// ---- clearing one level ----

std::string clear_level_output(int level) {
    testing::internal::CaptureStdout();
    tt_clear_level(level);
    return testing::internal::GetCapturedStdout();
}

TEST(TtClearLevel, ClearsOnlyThatLevel) {
    make_table(8, 2);
    const int levels[] = {0, 1, 1, 2, 300};
    for (uint32_t i = 0; i < 5; ++i) {
        depth = levels[i];
        tt_visit(1, i, HIGH);  // buckets 0 to 4, slot 0
    }
    depth = 7;
    tt_visit(1, 0, 1);
    tt_visit(1, 0, 2);  // bucket 0 full: replaces slot 0 with level 0
    ASSERT_EQ(entries_reused, 1u);

    EXPECT_EQ(clear_level_output(256), "Cleared 0 entries !\n");
    EXPECT_EQ(clear_level_output(-1), "Cleared 0 entries !\n");
    EXPECT_EQ(clear_level_output(1000000), "Cleared 0 entries !\n");
    EXPECT_EQ(clear_level_output(1), "Cleared 2 entries !\n");
    EXPECT_EQ(entry(1, 0).low | entry(1, 0).high, 0u);
    EXPECT_EQ(entry(2, 0).low | entry(2, 0).high, 0u);
    EXPECT_EQ(clear_level_output(1), "Cleared 0 entries !\n");
    EXPECT_EQ(clear_level_output(0), "Cleared 1 entries !\n");  // the replaced one
    EXPECT_EQ(entry(0, 0).low | entry(0, 0).high, 0u);
    EXPECT_EQ(entry(0, 1).high, 1u);                             // level 7 kept
    EXPECT_EQ(clear_level_output(255), "Cleared 1 entries !\n");  // depth 300 shares 255
    EXPECT_EQ(entry(3, 0).high, HIGH);
    EXPECT_EQ(bucket_cursor[0], 1u);
    EXPECT_EQ(entries_used, 6u);
    EXPECT_EQ(entries_reused, 1u);
}

TEST(TtClearLevel, LookupStopsAtTheHole) {
    make_table(19, 4);
    depth = 1;
    EXPECT_EQ(tt_visit(1, LOW, 1), 0);
    depth = 2;
    EXPECT_EQ(tt_visit(1, LOW, 2), 0);
    EXPECT_EQ(clear_level_output(1), "Cleared 1 entries !\n");
    EXPECT_EQ(tt_visit(1, LOW, 2), 0);  // inserted again in front of its old entry
    EXPECT_EQ(entry(BUCKET, 0).high, 2u);
    EXPECT_EQ(entry(BUCKET, 1).high, 2u);
    EXPECT_EQ(entries_used, 3u);
    EXPECT_EQ(hash_hits, 0u);
}

// ---- board saving ----

std::string make_temp_dir() {
    std::string tmpl = testing::TempDir() + "ttXXXXXX";
    char *dir = mkdtemp(&tmpl[0]);
    EXPECT_NE(dir, nullptr);
    return tmpl;
}

bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string file_text(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    std::string text;
    for (int ch; (ch = getc(f)) != EOF;) text += static_cast<char>(ch);
    fclose(f);
    return text;
}

// A one-line board "@$." with the man on the left.
void small_board() {
    for (int32_t &cell : board) cell = CELL_WALL;
    first_row = last_row = 1;
    first_col = 1;
    last_col = 3;
    board[square_index(1, 1)] = CELL_FLOOR;
    board[square_index(1, 2)] = CELL_BOX;
    board[square_index(1, 3)] = CELL_TARGET;
    man_row = 1;
    man_col = 1;
}

TEST(SaveBoards, InsertsWriteNumberedFiles) {
    small_board();
    make_table(19, 1);
    const std::string prefix = make_temp_dir() + "/prefix";
    ASSERT_EQ(set_save_prefix(prefix.c_str()), 0);
    EXPECT_EQ(save_prefix_len, prefix.size());
    EXPECT_EQ(tt_visit(1, LOW, 1), 0);  // not saving yet
    save_boards = 1;
    EXPECT_EQ(tt_visit(1, LOW ^ 1u, 1), 0);
    EXPECT_EQ(std::string(save_path), prefix + "0000.out");
    EXPECT_EQ(file_text(prefix + "0000.out"), "#####\n#@$.#\n#####\n");
    man_col = 3;  // the man's square as it stands at the insertion
    EXPECT_EQ(tt_visit(1, LOW ^ 2u, 1), 0);
    EXPECT_EQ(file_text(prefix + "0001.out"), "#####\n# $+#\n#####\n");
    EXPECT_EQ(saved_boards, 2);

    EXPECT_EQ(tt_visit(1, LOW ^ 2u, 1), 1);  // a hit
    EXPECT_EQ(tt_visit(5, LOW ^ 2u, 1), 0);  // a research
    EXPECT_EQ(tt_visit(1, LOW ^ 2u, 2), 0);  // a replacement
    EXPECT_EQ(entries_reused, 1u);
    EXPECT_EQ(saved_boards, 2);
    EXPECT_FALSE(file_exists(prefix + "0002.out"));
    EXPECT_EQ(save_failed, 0);
}

TEST(SaveBoards, LongPrefixAndWideNumbers) {
    small_board();
    make_table(19, 4);
    // Nested directories keep each name under the file system's limit.
    std::string dir = make_temp_dir();
    ASSERT_LT(dir.size(), 200u);
    for (char ch = 'a'; dir.size() < 200; ++ch) {
        dir += '/' + std::string(60, ch);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    }
    const std::string prefix = dir + '/' + std::string(300 - dir.size() - 1, 'p');
    ASSERT_EQ(prefix.size(), 300u);
    ASSERT_EQ(set_save_prefix(prefix.c_str()), 0);
    EXPECT_EQ(save_prefix_len, 300u);
    save_boards = 1;
    EXPECT_EQ(tt_visit(1, LOW, 1), 0);
    EXPECT_TRUE(file_exists(prefix + "0000.out"));
    saved_boards = 9999;
    EXPECT_EQ(tt_visit(1, LOW, 2), 0);
    EXPECT_EQ(tt_visit(1, LOW, 3), 0);
    EXPECT_TRUE(file_exists(prefix + "9999.out"));
    EXPECT_TRUE(file_exists(prefix + "10000.out"));
    EXPECT_EQ(saved_boards, 10001);
    // The largest running number still fits behind the prefix.
    saved_boards = 2147483646;
    EXPECT_EQ(tt_visit(1, LOW ^ 1u, 1), 0);
    EXPECT_EQ(std::string(save_path), prefix + "2147483646.out");
    EXPECT_TRUE(file_exists(prefix + "2147483646.out"));
}

TEST(SaveBoards, FailureStopsSaving) {
    small_board();
    make_table(19, 4);
    const std::string dir = make_temp_dir() + "/later";
    const std::string prefix = dir + "/b";
    ASSERT_EQ(set_save_prefix(prefix.c_str()), 0);
    save_boards = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tt_visit(1, LOW, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't open " + prefix + "0000.out for write !\n");
    EXPECT_EQ(save_failed, 1);
    EXPECT_EQ(saved_boards, 0);
    EXPECT_EQ(entries_used, 1u);  // the position is recorded all the same
    EXPECT_EQ(tt_visit(1, LOW, 1), 1);

    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tt_visit(1, LOW, 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(file_exists(prefix + "0000.out"));
    EXPECT_EQ(saved_boards, 0);
    EXPECT_EQ(entries_used, 2u);
}

TEST(SaveBoards, HoleAfterClearingGivesSecondFile) {
    small_board();
    make_table(19, 4);
    const std::string prefix = make_temp_dir() + "/h";
    ASSERT_EQ(set_save_prefix(prefix.c_str()), 0);
    depth = 1;
    tt_visit(1, LOW, 1);
    depth = 2;
    tt_visit(1, LOW, 2);
    save_boards = 1;
    EXPECT_EQ(clear_level_output(1), "Cleared 1 entries !\n");
    EXPECT_EQ(tt_visit(1, LOW, 2), 0);
    EXPECT_TRUE(file_exists(prefix + "0000.out"));
    EXPECT_EQ(saved_boards, 1);
}

}  // namespace

// ---- the wide layout ----

namespace {

WideEntry &wide(uint32_t bucket, unsigned long slot) { return wide_table[bucket * lsize + slot]; }

TEST(TtWiden, EveryEntryKeepsItsSlotAndTheCursorsStay) {
    make_table(19, 4);
    // Bucket BUCKET: four keys of levels 1 to 4, then two replacements
    // (slots 0 and 1, level 0), the cursor on slot 2.
    for (uint32_t h = 1; h <= 4; ++h) {
        depth = static_cast<int>(h);
        tt_visit(static_cast<int>(h) * 10, LOW, h);
    }
    depth = 7;
    tt_visit(100, LOW, 5);
    tt_visit(101, LOW, 6);
    // Bucket BUCKET + 1: a hole left by clearing level 9 in front of a key.
    depth = 9;
    tt_visit(3, LOW + 1, 1);
    depth = 8;
    tt_visit(4, LOW + 1, 2);
    EXPECT_EQ(clear_level_output(9), "Cleared 1 entries !\n");
    const uint32_t used = entries_used;
    const uint64_t reused = entries_reused, hits = hash_hits;

    ASSERT_EQ(tt_widen(), 0);
    EXPECT_EQ(wide_entries, 1);
    EXPECT_EQ(hash_table, nullptr);
    EXPECT_EQ(entry_bytes(), 16);
    EXPECT_EQ(table_bytes(), 33554432u);
    EXPECT_EQ(entries_used, used);
    EXPECT_EQ(entries_reused, reused);
    EXPECT_EQ(hash_hits, hits);
    struct Slot {
        uint32_t bucket;
        unsigned long slot;
        uint32_t high, stored, level;
    } const slots[] = {
        {BUCKET, 0, 5, 101, 0},     {BUCKET, 1, 6, 102, 0},     {BUCKET, 2, 3, 31, 3},
        {BUCKET, 3, 4, 41, 4},      {BUCKET + 1, 0, 0, 0, 0},   {BUCKET + 1, 1, 2, 5, 8},
        {BUCKET + 2, 0, 0, 0, 0},
    };
    for (const Slot &s : slots) {
        const WideEntry &e = wide(s.bucket, s.slot);
        EXPECT_EQ(e.stored_remaining, s.stored) << s.bucket << ' ' << s.slot;
        EXPECT_EQ(e.level, s.level) << s.bucket << ' ' << s.slot;
        const uint64_t want = s.stored == 0 ? 0 : (static_cast<uint64_t>(s.high) << 32) | (s.bucket == BUCKET ? LOW : LOW + 1);
        EXPECT_EQ(e.key, want) << s.bucket << ' ' << s.slot;
    }
    EXPECT_EQ(bucket_cursor[BUCKET], 2u);

    // What was learned still cuts off; more remaining depth is searched again.
    hash_hits = 0;
    EXPECT_EQ(tt_visit(30, LOW, 3), 1);
    EXPECT_EQ(tt_visit(100, LOW, 5), 1);
    EXPECT_EQ(tt_visit(41, LOW, 4), 0);
    EXPECT_EQ(wide(BUCKET, 3).stored_remaining, 42u);
    EXPECT_EQ(wide(BUCKET, 3).level, 4u);
    EXPECT_EQ(hash_hits, 3u);
    // The next replacement takes the slot under the cursor.
    EXPECT_EQ(tt_visit(0, LOW, 77), 0);
    EXPECT_EQ(wide(BUCKET, 2).key, (uint64_t{77} << 32) | LOW);
    EXPECT_EQ(wide(BUCKET, 2).level, 0u);
    EXPECT_EQ(bucket_cursor[BUCKET], 3u);
    EXPECT_EQ(entries_reused, reused + 1);
    // The hole still ends the scan: the key behind it is inserted again.
    depth = 600;
    EXPECT_EQ(tt_visit(4, LOW + 1, 2), 0);
    EXPECT_EQ(wide(BUCKET + 1, 0).level, 600u);
    EXPECT_EQ(entries_used, used + 1);
    // A second call changes nothing.
    EXPECT_EQ(tt_widen(), 0);
    EXPECT_EQ(wide(BUCKET, 2).key, (uint64_t{77} << 32) | LOW);
}

TEST(TtWiden, WideFieldsHoldTheDeepestLimits) {
    make_table(19, 4);
    ASSERT_EQ(tt_widen(), 0);
    // The remaining depth of a limit of 65535, and the harvest's research one deeper.
    depth = 65534;
    EXPECT_EQ(tt_visit(65534, LOW, 1), 0);
    EXPECT_EQ(wide(BUCKET, 0).stored_remaining, 65535u);
    EXPECT_EQ(wide(BUCKET, 0).level, 65534u);
    EXPECT_EQ(tt_visit(65534, LOW, 1), 1);
    depth = 65535;
    EXPECT_EQ(tt_visit(65535, LOW, 1), 0);
    EXPECT_EQ(wide(BUCKET, 0).stored_remaining, 65536u);
    EXPECT_EQ(wide(BUCKET, 0).level, 65534u);
    EXPECT_EQ(tt_visit(65535, LOW, 1), 1);
    // Levels past 255 stay apart, so clearing one leaves its neighbours.
    for (uint32_t h = 2; h <= 4; ++h) {
        depth = 254 + static_cast<int>(h);  // 256, 257, 258
        tt_visit(1, LOW, h);
    }
    EXPECT_EQ(clear_level_output(257), "Cleared 1 entries !\n");
    EXPECT_EQ(wide(BUCKET, 2).stored_remaining, 0u);
    EXPECT_EQ(wide(BUCKET, 1).level, 256u);
    EXPECT_EQ(wide(BUCKET, 3).level, 258u);
    EXPECT_EQ(clear_level_output(-1), "Cleared 0 entries !\n");
    EXPECT_EQ(clear_level_output(65534), "Cleared 1 entries !\n");
    // Keys that differ only in the low word's stored-field bits stay apart.
    make_table(19, 4);
    ASSERT_EQ(tt_widen(), 0);
    EXPECT_EQ(tt_visit(1, LOW, HIGH), 0);
    EXPECT_EQ(tt_visit(1, LOW ^ 0x10000u, HIGH), 0);
    EXPECT_EQ(tt_visit(1, LOW ^ 0x80000u, HIGH), 0);
    EXPECT_EQ(entries_used, 3u);
    EXPECT_EQ(hash_hits, 0u);
}

// Below 17 index bits an 8-byte entry lacks some key bits; the entries made
// from it must still find their positions, and a new key its own entry.
TEST(TtWiden, SmallIndexEntriesStillFindTheirPositions) {
    for (int bits : {8, 16}) {
        make_table(bits, 4);
        const uint32_t bucket = 0x5Au & hashmask;
        const uint32_t between = 0x1FFFFu & ~hashmask;
        const uint32_t low = 0xC0FE0000u | between | bucket;
        depth = 3;
        EXPECT_EQ(tt_visit(12, low, HIGH), 0) << bits;
        ASSERT_EQ(tt_widen(), 0);
        EXPECT_EQ(tt_visit(12, low, HIGH), 1) << bits;
        EXPECT_EQ(tt_visit(700, low, HIGH), 0) << bits;
        EXPECT_EQ(tt_visit(700, low, HIGH), 1) << bits;
        depth = 800;
        EXPECT_EQ(tt_visit(5, low ^ 0x20000u, HIGH), 0) << bits;
        EXPECT_EQ(tt_visit(5, low ^ 0x20000u, HIGH), 1) << bits;
        EXPECT_EQ(entries_used, 2u) << bits;
        EXPECT_EQ(hash_hits, 4u) << bits;
    }
}

TEST(TtWiden, SavesBoardsOnInsertAsTheNarrowTableDoes) {
    small_board();
    make_table(19, 1);
    ASSERT_EQ(tt_widen(), 0);
    const std::string prefix = make_temp_dir() + "/w";
    ASSERT_EQ(set_save_prefix(prefix.c_str()), 0);
    save_boards = 1;
    EXPECT_EQ(tt_visit(1, LOW, 1), 0);
    EXPECT_EQ(file_text(prefix + "0000.out"), "#####\n#@$.#\n#####\n");
    EXPECT_EQ(tt_visit(1, LOW, 1), 1);  // a hit
    EXPECT_EQ(tt_visit(5, LOW, 1), 0);  // a research
    EXPECT_EQ(saved_boards, 1);
    EXPECT_FALSE(file_exists(prefix + "0001.out"));
    EXPECT_EQ(clear_level_output(0), "Cleared 1 entries !\n");
    EXPECT_EQ(tt_visit(1, LOW, 1), 0);  // into the hole: written again
    EXPECT_EQ(saved_boards, 2);
    EXPECT_TRUE(file_exists(prefix + "0001.out"));
    // After a replacement the table may take a position it forgot for new:
    // nothing more is written.
    EXPECT_EQ(tt_visit(1, LOW, 2), 0);
    EXPECT_EQ(entries_reused, 1u);
    EXPECT_EQ(clear_level_output(0), "Cleared 1 entries !\n");
    EXPECT_EQ(tt_visit(1, LOW, 1), 0);
    EXPECT_EQ(saved_boards, 2);
    EXPECT_FALSE(file_exists(prefix + "0002.out"));
}

TEST(TtWiden, FailureKeepsTheNarrowTable) {
#ifdef SOKO_ASAN
    GTEST_SKIP() << "the address space cannot be capped under AddressSanitizer";
#else
    make_table(23, 4);  // 256 MiB; the wide table would need 512 MiB more
    depth = 2;
    EXPECT_EQ(tt_visit(5, LOW, HIGH), 0);
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old_limit), 0);
    // Room for what is mapped now and a little more, not for the wide table.
    FILE *statm = fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    unsigned long pages = 0;
    ASSERT_EQ(fscanf(statm, "%lu", &pages), 1);
    fclose(statm);
    rlimit cap = old_limit;
    cap.rlim_cur = pages * 4096ul + (64ul << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &cap), 0);
    testing::internal::CaptureStderr();
    const int result = tt_widen();
    const std::string err = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_AS, &old_limit);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(err, "Not enough memory ! (error from calloc)\n");
    EXPECT_EQ(wide_entries, 0);
    EXPECT_EQ(entry_bytes(), 8);
    ASSERT_NE(hash_table, nullptr);
    EXPECT_EQ(tt_visit(5, LOW, HIGH), 1);
#endif
}

}  // namespace
