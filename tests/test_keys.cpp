// Random generator, key tables, key file reader and start key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "hash/keys.h"

using namespace soko;

namespace {

// The values below came from an independent MT19937 (Python's, given the
// same 69069-seeded state), not from this implementation.
TEST(MtGenerator, OutputsAcrossRegenerations) {
    mt_seed(0x12345678);
    // Seeding leaves the index at the end of the state, so the first mt_next() has to regenerate
    // the whole block before it can return anything.
    EXPECT_EQ(mt_index, MT_N);
    // 1249 is 2 * 624 + 1: the outputs cover two whole blocks and the first value of a third, so
    // the checks at 623/624 and 1247/1248 sit on both sides of each regeneration.
    uint32_t out[1249];
    for (uint32_t &v : out) v = mt_next();
    EXPECT_EQ(out[0], 0xB3597467u);
    EXPECT_EQ(out[1], 0xF76EB622u);
    EXPECT_EQ(out[2], 0xA6BE9755u);
    EXPECT_EQ(out[3], 0xAAE23F62u);
    EXPECT_EQ(out[623], 0xBB274421u);
    EXPECT_EQ(out[624], 0x0AEE6A66u);  // first of the second regeneration
    EXPECT_EQ(out[1247], 0xCBD2831Fu);
    EXPECT_EQ(out[1248], 0x91686FF4u);
}

// A seed whose low 24 bits are all zero gets those bits set, while its top byte is kept:
// 0x12000000 becomes 0x12FFFFFF. One set bit among the 24 is enough to leave a seed alone, as
// 0x00800000 shows with bit 23.
TEST(MtGenerator, SeedsWithLow24BitsClearAreFilled) {
    struct Case {
        uint32_t given, used;
    };
    const Case cases[] = {{0, 0x00FFFFFF},          {0xFF000000, 0xFFFFFFFF}, {0x12000000, 0x12FFFFFF},
                          {0x00000001, 0x00000001}, {0x01000000, 0x01FFFFFF}, {0x12345678, 0x12345678},
                          {0x00800000, 0x00800000}};
    for (const Case &c : cases) {
        mt_seed(c.given);
        EXPECT_EQ(mt_state[0], c.used) << std::hex << c.given;
        // Each state word is the one before times 69069, modulo 2^32 through unsigned wraparound.
        // The last word depends on the whole chain, so comparing it covers every step without a
        // table of expected words.
        uint32_t s = c.used;
        for (int i = 1; i < MT_N; ++i) s *= 69069u;
        EXPECT_EQ(mt_state[MT_N - 1], s) << std::hex << c.given;
        EXPECT_EQ(mt_index, MT_N);
    }
    mt_seed(0);
    EXPECT_EQ(mt_next(), 0x9DAFC7FDu);
    mt_seed(1);
    EXPECT_EQ(mt_next(), 0xE2450886u);
}

// A key takes two 32-bit outputs, the first as its high half: 0xB3597467 and 0xF76EB622 give
// 0xB3597467F76EB622. The second fill carries on in the same stream without reseeding, so swapping
// the two calls would change both tables.
TEST(KeyTables, FilledBoxesFirstThenMen) {
    mt_seed(0x12345678);
    fill_keys(box_keys);
    fill_keys(man_keys);
    EXPECT_EQ(box_keys[0], 0xB3597467F76EB622ull);
    EXPECT_EQ(box_keys[square_index(0, 1)], 0xA6BE9755AAE23F62ull);
    EXPECT_EQ(box_keys[GRID_SIZE - 1], 0x0B09F217E1843CFCull);
    EXPECT_EQ(man_keys[0], 0x94F5C9E78350A346ull);
    EXPECT_EQ(man_keys[GRID_SIZE - 1], 0xDDAD9D1BC789827Full);
}

// ---- key file ----

std::string make_temp_dir() {
    std::string tmpl = testing::TempDir() + "keysXXXXXX";
    // mkdtemp replaces the X's in the string's own buffer, so tmpl holds the real directory name
    // afterwards.
    char *dir = mkdtemp(&tmpl[0]);
    EXPECT_NE(dir, nullptr);
    return tmpl;
}

// The multiplier is odd, so the products modulo 2^64 differ for different i, and a key stored in
// the wrong slot shows up. Adding 1 keeps the first value from being zero.
uint64_t sample_value(int i) { return (static_cast<uint64_t>(i) + 1) * 0x9E3779B97F4A7C15ull; }

// count well-formed values, with varied separators, prefix case and digit case.
std::string values_text(int count, int first = 0) {
    // No separator contains a 0, so none can begin a number by itself. Five separators against a
    // prefix case that changes with i % 3 give a pattern that repeats after 15 values.
    static const char *const separators[] = {"\n", ", ", " key=", "\t;", "zz\r\n"};
    std::string text;
    char buf[32];
    for (int i = first; i < first + count; ++i) {
        const bool upper = (i % 3) == 0;
        // Padding to 16 digits matters: the reader aborts a number that has fewer before the next
        // character.
        snprintf(buf, sizeof buf, upper ? "0X%016llX" : "0x%016llx",
                 static_cast<unsigned long long>(sample_value(i)));
        text += buf;
        text += separators[i % 5];
    }
    return text;
}

struct KeyFileResult {
    int status;
    std::string err;
};

KeyFileResult read_text_as_key_file(const std::string &text, std::string *path_out = nullptr) {
    std::string path = make_temp_dir() + "/keys.txt";
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    // The directory name is new on each call, so a caller that expects the path in a message must
    // get it from here.
    if (path_out) *path_out = path;
    testing::internal::CaptureStderr();
    int status = read_key_file(path.c_str());
    return {status, testing::internal::GetCapturedStderr()};
}

// The values fill the boxes' table and then the men's, 16384 each. Rows are contiguous and 128
// wide, so value 127 ends row 0 and value 128 starts row 1.
TEST(KeyFile, ExactCountFillsBothTablesInOrder) {
    KeyFileResult r = read_text_as_key_file("header text\n" + values_text(KEY_COUNT) + "trailer\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Read 32768 values OK !\n");
    EXPECT_EQ(box_keys[0], sample_value(0));
    EXPECT_EQ(box_keys[square_index(0, 127)], sample_value(127));
    EXPECT_EQ(box_keys[square_index(1, 0)], sample_value(128));
    EXPECT_EQ(box_keys[GRID_SIZE - 1], sample_value(16383));
    EXPECT_EQ(man_keys[0], sample_value(16384));
    EXPECT_EQ(man_keys[GRID_SIZE - 1], sample_value(32767));
}

TEST(KeyFile, OneValueShortFails) {
    std::string path;
    KeyFileResult r = read_text_as_key_file(values_text(KEY_COUNT - 1), &path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Read 32767 values from " + path + ", expected 32768 !\n");
}

TEST(KeyFile, ExtraValueStopsReadingAndSucceeds) {
    // The malformed value after the extra one is never reached.
    KeyFileResult r = read_text_as_key_file(values_text(KEY_COUNT + 1) + "0x12g 0x");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Got more than 32768 values !\nRead 32768 values OK !\n");
    // The surplus value is dropped, not stored: the last slot still holds value 32767.
    EXPECT_EQ(man_keys[GRID_SIZE - 1], sample_value(32767));
}

// Each snippet stands in front of enough well-formed values to make 32768
// with what the snippet itself yields.
TEST(KeyFile, ScannerCases) {
    struct Case {
        const char *snippet;
        int values;          // values the snippet yields
        const char *err;     // messages before the final line
        uint64_t first_key;  // box_keys[0] when the snippet yields a value
    };
    // The position in a message is the number of digits accepted before the bad character, 3 for
    // "0x123g". In "0x0x..." the second 0 is taken as a digit, so the x after it aborts at 1 and
    // the digits that follow have no prefix left.
    const Case cases[] = {
        {"0x123g", 0, "Aborted number on pos 3 !\n", 0},
        {"0x ", 0, "Aborted number on pos 0 !\n", 0},
        {"0x012345678901234 ", 0, "Aborted number on pos 15 !\n", 0},
        {"00x0123456789ABCDEF ", 0, "", 0},  // a second 0 is not looked at again
        {"0x0x0123456789abcdef ", 0, "Aborted number on pos 1 !\n", 0},
        {"x0x0123456789abcdef ", 1, "", 0x0123456789ABCDEFull},
        {"0XaBcDeF0123456789 ", 1, "", 0xABCDEF0123456789ull},
        {"0x0123456789ABCDEF5 ", 1, "", 0x0123456789ABCDEFull},  // 17th digit skipped
        {"0x0123456789ABCDEF0x1111111111111111 ", 2, "", 0x0123456789ABCDEFull},
        {"100x0123456789ABCDEF ", 0, "", 0},
        {"10x0123456789ABCDEF ", 1, "", 0x0123456789ABCDEFull},
    };
    for (const Case &c : cases) {
        // The filler makes up the exact total, so a snippet yielding one value more or less than
        // stated would change the messages or the status.
        KeyFileResult r = read_text_as_key_file(std::string(c.snippet) + values_text(KEY_COUNT - c.values));
        EXPECT_EQ(r.status, 0) << c.snippet;
        EXPECT_EQ(r.err, std::string(c.err) + "Read 32768 values OK !\n") << c.snippet;
        // A snippet without a value must not use up a slot, so the filler's first value lands in
        // box_keys[0].
        EXPECT_EQ(box_keys[0], c.values ? c.first_key : sample_value(0)) << c.snippet;
        if (c.values > 0) {
            EXPECT_EQ(box_keys[1], c.values == 1 ? sample_value(0) : 0x1111111111111111ull) << c.snippet;
        }
    }
}

// Reaching the full count does not end the reading, only a further complete value or the end of
// the file does. The end arriving inside a number gives no abort message.
TEST(KeyFile, ValueCutShortByEndIsDroppedQuietly) {
    KeyFileResult r = read_text_as_key_file(values_text(KEY_COUNT) + "0x0123");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Read 32768 values OK !\n");
}

TEST(KeyFile, MissingFileAndReadError) {
    std::string dir = make_temp_dir();
    std::string missing = dir + "/none.txt";
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_key_file(missing.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't open " + missing + " for read !\n");

    // A directory opens as a stream but cannot be read.
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_key_file(dir.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Got error from getc on " + dir + " !\n");
}

// ---- start key ----

TEST(StartKey, XorOfBoxesOverAreaInUse) {
    mt_seed(0x12345678);
    fill_keys(box_keys);
    // Both limits are inclusive: the boxes at (2, 4) and (3, 1) lie on the last column and the
    // last row and must be counted.
    first_row = 1, last_row = 3, first_col = 1, last_col = 4;
    board[square_index(1, 1)] = CELL_BOX;
    board[square_index(1, 2)] = CELL_TARGET;
    board[square_index(2, 4)] = CELL_BOX_ON_TARGET;
    board[square_index(3, 3)] = CELL_FLOOR;
    board[square_index(3, 1)] = CELL_BOX;
    board[square_index(5, 5)] = CELL_BOX;  // outside the area in use
    // A leftover value here shows that the key is computed from scratch and not XORed into the old
    // one.
    hash_key = 0xDEADBEEF;
    compute_start_key();
    EXPECT_EQ(hash_key, box_keys[square_index(1, 1)] ^ box_keys[square_index(2, 4)] ^
                            box_keys[square_index(3, 1)]);

    // Moving a box by the two XORs gives the key computed afresh.
    board[square_index(1, 1)] = CELL_FLOOR;
    board[square_index(1, 2)] = CELL_BOX_ON_TARGET;
    // XOR undoes itself, so the first term removes the box from (1, 1) and the second adds it at
    // (1, 2). The key depends on the square alone, so it makes no difference that the box now
    // stands on a target.
    uint64_t moved = hash_key ^ box_keys[square_index(1, 1)] ^ box_keys[square_index(1, 2)];
    compute_start_key();
    EXPECT_EQ(hash_key, moved);
}

}  // namespace
