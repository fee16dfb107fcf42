// The command line, run through the built program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

using namespace soko_test;

namespace {

// The whole text is matched character for character after every error message, so a reworded,
// added or reordered option in the program needs the same edit here or every case of the error
// test fails.
const std::string USAGE =
    "Usage: sokosolve <board file> [<board number>] [-<options>]\n"
    "Legal options are:\n"
    "   -a: Prune with a lower bound on the pushes still needed\n"
    "   -b: Print the board after reading it\n"
    "   -c <file>: Compare with board in <file>\n"
    "   -d: Print board and quit\n"
    "   -f <file>: Give file with 64-bit random values\n"
    "   -h: Output all hash size info\n"
    "   -i <hval>: Seed random function with hex value <hval>\n"
    "   -j <threads>: With -a, search with <threads> processors\n"
    "   -l <size>: Set bucket size to <size>\n"
    "   -m: Solve with a minimum of moves\n"
    "   -o: With -a, fewest moves of the optimal solutions (with -m: pushes)\n"
    "   -p <path>: Backsolve solved board to find boards with a maximum number of\n"
    "              pushes from the given board. Save the boards to <path>nnnn\n"
    "   -q: Don't output progress\n"
    "   -s <n>: Try to solve the puzzle starting with ply <n>\n"
    "      For option -p, give start level for saving boards\n"
    "   -t: Don't output time used\n"
    "   -v: Verbose\n"
    "   -x <bits>: Set number of bits used for hash index to <bits>\n";

// The fixture as -d prints it, with the closing empty line. Neither row nor column numbers are
// part of it. It must agree with the content of simple.lvl, because each accepted run ends with
// exactly this text.
const std::string BOARD =
    "#######\n"
    "#@    #\n"
    "# $   #\n"
    "#    .#\n"
    "#######\n"
    "\n";

// The lines printed before the board unless -q is given. The table holds 2^19 buckets of 4
// entries, 2097152 in all, and at 8 bytes each that makes 16 Mbytes. The one box can stand on 8
// squares, and each placement leaves the man 14 of the 15 squares: 8 * 14 = 112.
const std::string STATS =
    "The hash table can store 2097152 positions, allocating 16 Mbytes for it !\n"
    "An upper bound for the number of possible box configurations are 8 !\n"
    "An upper bound for the number of possible configurations are 112 !\n";

}  // namespace

// Text that does not parse is an "Illegal argument", while a number out of range is an "Illegal
// value". The range cases sit just outside the limits: 7 and 32 for -x, 0 and 128 for -l, 0 and
// 5001 for -s, 0 and 257 for -j. 4294967296 is 2^32, which would wrap to 0 in 32 bits, and
// 2147483648 is one more than a signed 32-bit number holds. An option takes the rest of its word
// as its argument, or else the next word, even one that starts with a dash, as in -s -q.
TEST(CommandLine, ErrorsPrintTheirMessageAndTheUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, ""},
        {{"simple.lvl", "-"}, "Missing option character !\n"},
        {{"simple.lvl", "-dz"}, "Illegal option: z !\n"},
        {{"simple.lvl", "-D"}, "Illegal option: D !\n"},
        {{"simple.lvl", "-x"}, "Missing argument for option x !\n"},
        {{"simple.lvl", "-dc"}, "Missing argument for option c !\n"},
        {{"simple.lvl", "-xq"}, "Illegal argument for option x: q !\n"},
        {{"simple.lvl", "-s", "-q"}, "Illegal argument for option s: -q !\n"},
        {{"simple.lvl", "-x", "+9"}, "Illegal argument for option x: +9 !\n"},
        {{"simple.lvl", "-x", " 9"}, "Illegal argument for option x:  9 !\n"},
        {{"simple.lvl", "-x", "4294967296"}, "Illegal argument for option x: 4294967296 !\n"},
        {{"simple.lvl", "-x", "7"}, "Illegal value for option x: 7 !\n"},
        {{"simple.lvl", "-x32"}, "Illegal value for option x: 32 !\n"},
        {{"simple.lvl", "-l", "128"}, "Illegal value for option l: 128 !\n"},
        {{"simple.lvl", "-l0"}, "Illegal value for option l: 0 !\n"},
        {{"simple.lvl", "-s", "0"}, "Illegal value for option s: 0 !\n"},
        {{"simple.lvl", "-a", "-j", "0"}, "Illegal value for option j: 0 !\n"},
        {{"simple.lvl", "-a", "-j257"}, "Illegal value for option j: 257 !\n"},
        {{"simple.lvl", "-j", "2x"}, "Illegal argument for option j: 2x !\n"},
        {{"simple.lvl", "-s", "5001"}, "Illegal value for option s: 5001 !\n"},
        {{"simple.lvl", "-i", "123456789"}, "Illegal argument for option i: 123456789 !\n"},
        {{"simple.lvl", "-i", "0x12"}, "Illegal argument for option i: 0x12 !\n"},
        {{"simple.lvl", "1", "2"}, "Excessive parameter: 2 !\n"},
        {{"simple.lvl", "x1"}, "Illegal board number argument: x1 !\n"},
        {{"simple.lvl", "-1"}, "Illegal option: 1 !\n"},
        {{"simple.lvl", "2147483648"}, "Illegal board number argument: 2147483648 !\n"},
        {{"simple.lvl", "4294967296"}, "Illegal board number argument: 4294967296 !\n"},
        {{"-d", "-v"}, "Missing parameter(s) !\n"},
        {{"simple.lvl", "-f", "no-such-key-file"}, "Couldn't open no-such-key-file for read !\n"},
    };
    // The expectations do not stop the test, so one run reports every failing case.
    for (const Case &c : cases) {
        RunResult r = run_program(c.args);
        std::string line;
        // All cases share the same expectations, so the joined arguments are what tells them apart
        // in a failure report.
        for (const std::string &a : c.args) line += a + " ";
        // With no arguments at all the message is empty and the usage stands alone.
        EXPECT_EQ(r.err, c.message + USAGE) << line;
        EXPECT_EQ(r.out, "") << line;
        EXPECT_EQ(r.status, 1) << line;
    }
}

// Options may stand before or after the file, share one dash, and have their argument attached or
// separate. The values 8 and 31 for -x, 1 and 127 for -l and 5000 for -s are the last ones inside
// the limits. The largest table has 2^31 * 127 entries of 8 bytes, which is 2080768 Mbytes. The
// seed line appears even with -q, as eight uppercase digits; leading zeros do not count towards
// its size, so the ten digits of 00ffffffff are accepted.
TEST(CommandLine, AcceptedFormsPrintTheBoard) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"simple.lvl", "-d"}, STATS + BOARD},
        {{"-d", "simple.lvl"}, STATS + BOARD},
        {{"-dq", "simple.lvl"}, BOARD},
        {{"-qx", "20", "simple.lvl", "-d"}, BOARD},
        {{"-qx20", "-d", "simple.lvl"}, BOARD},
        {{"simple.lvl", "-qd", "-x", "8", "-l", "127", "-s", "5000"}, BOARD},
        // With -d the table is never allocated, so any size works.
        {{"simple.lvl", "-d", "-x", "31", "-l", "127"},
         "The hash table can store 272730423296 positions, allocating 2080768 Mbytes for it !\n"
         "An upper bound for the number of possible box configurations are 8 !\n"
         "An upper bound for the number of possible configurations are 112 !\n" + BOARD},
        {{"simple.lvl", "-d", "-l", "3", "-l", "1"},  // the later option holds
         "The hash table can store 524288 positions, allocating 4 Mbytes for it !\n"
         "An upper bound for the number of possible box configurations are 8 !\n"
         "An upper bound for the number of possible configurations are 112 !\n" + BOARD},
        {{"simple.lvl", "-qd", "-i", "ff"}, "Seeding random function with 0x000000FF !\n" + BOARD},
        {{"simple.lvl", "-qd", "-iFF"}, "Seeding random function with 0x000000FF !\n" + BOARD},
        {{"simple.lvl", "-qd", "-i", "00ffffffff"}, "Seeding random function with 0xFFFFFFFF !\n" + BOARD},
    };
    for (const Case &c : cases) {
        RunResult r = run_program(c.args);
        std::string line;
        for (const std::string &a : c.args) line += a + " ";
        // The comparison covers the full output, so a statistics line that slips through -q fails
        // here.
        EXPECT_EQ(r.out, c.out) << line;
        EXPECT_EQ(r.err, "") << line;
        EXPECT_EQ(r.status, 0) << line;
    }
}

// The fixture sits one row and one column away from the top left corner, so rows 2 to 4 become 1
// to 3 and columns 2 to 6 become 1 to 5. The farthest square from the man is 2 rows and 4 columns
// away, hence the distance of 6.
TEST(CommandLine, VerbosePrintAndQuit) {
    RunResult r = run_program({"simple.lvl", "-vd"});
    // These numbers depend on each other: 19 hash bits give 524288 buckets, hex 80000, the mask is
    // one less, and hashhigh is its 64-bit complement. Times 4 entries of 8 bytes, that is
    // 16777216 bytes. The total for arrays also changes when the size of another counted array
    // does.
    EXPECT_EQ(r.out,
              "The area in use is row 2 : 4, and column 2 : 6 !\n"
              "Maximum distance from start pos = 6 !\n"
              "Moved the board 1 up and 1 left !\n"
              "After moving, the area in use is row 1 : 3, and column 1 : 5 !\n"
              "Found board of size 4:6 with 1 boxes and 1 targets !\n"
              "The map has 15 squares of which 1 are targets and 8 can have a box !\n"
              "An upper bound for the number of possible box configurations are 8 !\n"
              "An upper bound for the number of possible configurations are 112 !\n"
              "hashbits = 19, lsize = 4  => hashsize = 524288 (80000) !\n"
              "   -> hash table can store 2097152 positions !\n"
              "hashmask = 0007FFFF, hashhigh = FFFFFFFF FFF80000 !\n"
              "Allocated 16777216 bytes for the hash table !\n"
              "Allocated a total of 17817600 bytes (17400K) for arrays !\n" +
                  BOARD);
    // Verbose lines are ordinary output and must not go to standard error.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}
