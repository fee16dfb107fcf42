// The collection reader: the shared collections convert to their level files,
// the common text forms are understood, and malformed boards are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tools/common/collection.h"
#include "tools/common/levelfile.h"
#include "tools/common/text.h"

using namespace soko;

namespace {

// A path that exists but is no directory counts as absent too. Tests that need the shared
// collections ask this first and skip, so a checkout without them does not fail.
bool shared_levels_present() {
    struct stat st;
    return stat(SHARED_LEVELS_DIR, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string shared(const char *name) { return std::string(SHARED_LEVELS_DIR) + "/" + name; }

// EXPECT_EQ records a failed read but does not leave the function, because the ASSERT forms cannot
// be used where a value is returned. After a failure the caller therefore carries on with whatever
// text was left in the string.
std::string read_or_fail(const std::string &path) {
    std::string text, error;
    EXPECT_EQ(read_whole_file(path.c_str(), &text, &error), 0) << error;
    return text;
}

// Requires success, and on a refusal adds the reader's own line and reason to the failure message.
// As in read_or_fail, the boards are returned even then, so a caller that indexes them must check
// the size first.
std::vector<CollectionBoard> parse_ok(const std::string &text) {
    std::vector<CollectionBoard> boards;
    CollectionError error{};
    EXPECT_EQ(parse_collection(text, &boards, &error), 0)
        << "line " << error.line << ": " << error.reason;
    return boards;
}

// One collection, the level file it must convert to, and the number of boards expected from it.
// The separate count shows a lost or split board as a plain number, which the whole-text
// comparison does not.
struct SharedPair {
    const char *collection;
    const char *levels;
    size_t boards;
};

const SharedPair SHARED_PAIRS[] = {
    {"microban_155.xsb", "microban.levels", 155},
    {"microban_II_135.xsb", "microban2.levels", 135},
    {"xsokoban_original_90.txt", "original.levels", 90},
    {"sasquatch_I_50.txt", "sasquatch1.levels", 50},
    {"box_world_100.xsb", "boxworld.levels", 100},
};

}  // namespace

TEST(Collection, SharedCollectionsConvertToTheirLevelFilesByteForByte) {
    if (!shared_levels_present()) GTEST_SKIP() << SHARED_LEVELS_DIR << " is absent";
    for (const SharedPair &p : SHARED_PAIRS) {
        SCOPED_TRACE(p.collection);
        std::vector<CollectionBoard> boards = parse_ok(read_or_fail(shared(p.collection)));
        EXPECT_EQ(boards.size(), p.boards);
        const std::string expected = read_or_fail(shared(p.levels));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole level files; the
        // trace above still names the collection.
        EXPECT_TRUE(format_level_file(boards) == expected);

        // Each converted board reads back, as the solver reads it, with the
        // same boxes and man as the collection gave.
        const std::string converted = format_level_file(boards);
        // Level numbers start at 1 while the vector starts at 0, hence k + 1 in both the call and
        // the message.
        for (size_t k = 0; k < boards.size(); k++) {
            // Being static, this one object is used again for the next board and the next
            // collection, so the checks below rely on load_level_board setting these fields
            // afresh.
            static ToolBoard b;
            std::string error;
            ASSERT_EQ(load_level_board(converted, static_cast<long>(k) + 1, &b, &error), 0)
                << "board " << k + 1 << ": " << error;
            EXPECT_EQ(b.boxes, boards[k].boxes);
            EXPECT_EQ(b.boxes, b.targets);
            EXPECT_EQ(b.rows, static_cast<int>(boards[k].rows.size()));
            // The man's square is a single index, row * GRID_DIM + column, with rows and columns
            // counted from 1. The collection's rows count from 0, so both are lowered by one: a
            // man at row 2, column 2 is looked up as rows[1][1], which in "#@$.#" is '@'. A man
            // standing on a target shows as '+', so both characters are accepted.
            const int man_row = b.man / GRID_DIM, man_col = b.man % GRID_DIM;
            const char man = boards[k].rows[man_row - 1][man_col - 1];
            EXPECT_TRUE(man == '@' || man == '+');
        }
    }
}

TEST(Collection, TitlesOfTheSharedCollections) {
    if (!shared_levels_present()) GTEST_SKIP() << SHARED_LEVELS_DIR << " is absent";
    struct {
        const char *collection;
        size_t board;
        const char *title;
    } cases[] = {
        {"microban_155.xsb", 1, "1"},
        {"microban_155.xsb", 148, "148"},   // a quoted note follows "; 148"
        {"box_world_100.xsb", 1, "Boxworld 1"},  // "Title:" after the board beats ";Level 1"
        {"box_world_100.xsb", 100, "Boxworld 100"},
        {"sasquatch_I_50.txt", 50, "Level #50"},
        {"xsokoban_original_90.txt", 90, "90"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.collection);
        std::vector<CollectionBoard> boards = parse_ok(read_or_fail(shared(c.collection)));
        // Board numbers in the table count from 1. Stopping here when too few boards were parsed
        // keeps the index below inside the vector.
        ASSERT_GE(boards.size(), c.board);
        EXPECT_EQ(boards[c.board - 1].title, c.title);
    }
}

TEST(Collection, CommonFormsGiveLevelRows) {
    // The expected text has a ">n" line before the rows of board n. Leading floor is kept because
    // it fixes the columns, while trailing floor goes. A count repeats the symbol after it, so
    // "3#-#" becomes "### #". In the line-end case, CR CR LF is two line ends, and the blank line
    // between them closes the first board. N boards give N - 1 bars in the titles, so "|" stands
    // for two untitled boards and an empty string for one.
    struct {
        const char *name;
        const char *text;
        const char *levels;
        const char *titles;  // titles joined by "|"
    } cases[] = {
        {"underscore and dash floors, trailing floor dropped",
         "__#####__\n__#@$.#__\n__#####--\n", ">1\n  #####\n  #@$.#\n  #####\n", ""},
        {"run-length rows and bar-separated rows",
         "5#|#@$.#|5#\n\n3#-#\n#@-$.#\n#--3#\n6#\n",
         ">1\n#####\n#@$.#\n#####\n>2\n### #\n#@ $.#\n#  ###\n######\n", "|"},
        {"p, P, b and B letters",
         "######\n#pbB.#\n######\n\n#####\n#Pb #\n#####\n",
         ">1\n######\n#@$*.#\n######\n>2\n#####\n#+$ #\n#####\n", "|"},
        {"CR, LF and CR LF line ends",
         "; one\r#####\r\n#@$.#\n#####\r\r\n; two\r\n#####\r#+$*#\r#####",
         ">1\n#####\n#@$.#\n#####\n>2\n#####\n#+$*#\n#####\n", "one|two"},
        {"Title after the board, then before it, then a paragraph's first line",
         "#####\n#@$.#\n#####\nTitle: First\nAuthor: Someone\n\n"
         "Title: Second\n\n#####\n#@$.#\n#####\n\n"
         "; Third\n; a note on it\n\n#####\n#@$.#\n#####\n",
         ">1\n#####\n#@$.#\n#####\n>2\n#####\n#@$.#\n#####\n>3\n#####\n#@$.#\n#####\n",
         "First|Second|Third"},
        {"a comment block hides rows; a text line right after a board names the next",
         "Comment:\n#####\n#@@#\nComment-End:\n#####\n#@$.#\n#####\nLevel 2\n#####\n#@$.#\n#####\n",
         ">1\n#####\n#@$.#\n#####\n>2\n#####\n#@$.#\n#####\n", "|Level 2"},
        {"rows of only blanks and a lone blank line separate boards",
         "#####\n#@$.#\n#####\n   \n#####\n#@$.#\n#####\n",
         ">1\n#####\n#@$.#\n#####\n>2\n#####\n#@$.#\n#####\n", "|"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CollectionBoard> boards = parse_ok(c.text);
        EXPECT_EQ(format_level_file(boards), c.levels);
        std::string titles;
        // Joining with bars keeps empty titles visible, so a title given to the wrong board
        // changes the string: "|Level 2" differs from "Level 2|".
        for (size_t k = 0; k < boards.size(); k++) titles += (k ? "|" : "") + boards[k].title;
        EXPECT_EQ(titles, c.titles);
    }
}

TEST(Collection, MalformedInputsAreRefusedWithLineAndReason) {
    // The four characters in front and the closing wall add 5 to the blanks: 5 + 121 = 126 is the
    // widest row accepted, and 5 + 122 = 127 is one too many.
    const std::string wide_ok = "#@$." + std::string(121, ' ') + "#";      // 126 squares
    const std::string wide_bad = "#@$." + std::string(122, ' ') + "#";     // 127 squares
    std::string tall_bad = "#####\n#@$.#\n";
    for (int r = 0; r < 125; r++) tall_bad += "#   #\n";                      // rows 3 to 127
    struct {
        const char *name;
        std::string text;
        int line, board;
        const char *reason;
    } cases[] = {
        {"illegal character", "#####\n#@$x.#\n#####\n", 2, 1, "illegal character 'x' at column 4"},
        {"tab in a row", "#####\n#@$.#\n#\t  #\n#####\n", 3, 1, "illegal character tab at column 2"},
        {"second man", "######\n#@$. #\n# $.@#\n######\n", 3, 1, "more than one man"},
        {"no man", "; a\n\n#####\n# $.#\n#####\n", 3, 1, "no man"},
        {"no boxes", "#####\n#@ .#\n#####\n", 1, 1, "no boxes"},
        {"more boxes than targets", "######\n#@$$.#\n######\n", 1, 1, "2 boxes but 1 target"},
        {"fewer boxes than targets", "######\n#@$..#\n######\n", 1, 1, "1 box but 2 targets"},
        {"count at the end of a row", "#####\n#@$.#3\n#####\n", 2, 1,
         "run-length count without a symbol at column 6"},
        {"count before a bar", "5#|#@$.#|12|5#\n", 1, 1,
         "run-length count without a symbol at column 10"},
        {"count of zero", "#####\n#@0$$.#\n#####\n", 2, 1, "run-length count of zero at column 3"},
        {"row of 127 squares", "#####\n" + wide_bad + "\n#####\n", 2, 1, "row longer than 126 squares"},
        {"run of 127 walls", "127#\n#@$.#\n", 1, 1, "row longer than 126 squares"},
        {"127 rows", tall_bad, 127, 1, "board has more than 126 rows"},
        {"problem in the second board",
         "#####\n#@$.#\n#####\n\n; 2\n#####\n#@$.#\n#@  #\n#####\n", 8, 2, "more than one man"},
        {"nothing but text", "; just a comment\nTitle: none\n", 0, 0, "no boards found"},
        {"empty file", "", 0, 0, "no boards found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CollectionBoard> boards;
        CollectionError error{};
        EXPECT_EQ(parse_collection(c.text, &boards, &error), 1);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.board, c.board);
        EXPECT_EQ(error.reason, c.reason);
    }
    // The widest row allowed converts.
    std::vector<CollectionBoard> boards = parse_ok("#####\n" + wide_ok + "\n#####\n");
    // The single board must exist before its width is read. The width counts the walls as well, so
    // it equals the full row length of 126.
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].width, 126);
}

// Solution blocks after a board: the letters are the board's solution, the
// block is no text (no title for the next board), and the lines it takes are
// known, so that a writer can replace it.
TEST(Collection, SolutionBlocksBelongToTheBoardBefore) {
    const std::string text =
        "Title: one\n"
        "#####\n#@$.#\n#####\n"
        "Solution (1 push, 1 move)\n"
        "R\n"
        "\n"
        "#######\n#@ $ .#\n#######\n"
        "Title: two\n"
        "Solution/Moves\n"
        "r\n"
        "R R\n"
        "Author: someone\n"
        "\n"
        "#####\n#@$.#\n#####\n"
        "solution: R\n"
        "\n"
        "#####\n#@$.#\n#####\n"
        "; a note, then no solution\n"
        "\n"
        "#####\n#@$.#\n#####\n";
    std::vector<CollectionBoard> b = parse_ok(text);
    ASSERT_EQ(b.size(), 5u);
    // Both line numbers are inclusive, and 0 for both goes with an empty solution: the board has
    // no block to replace.
    const struct {
        const char *title, *solution;
        int first, last;
    } want[] = {
        {"one", "R", 5, 6},
        {"two", "rRR", 12, 14},
        {"", "R", 20, 20},
        {"", "", 0, 0},
        {"a note, then no solution", "", 0, 0},
    };
    for (size_t k = 0; k < 5; k++) {
        EXPECT_EQ(b[k].title, want[k].title) << "board " << k + 1;
        EXPECT_EQ(b[k].solution, want[k].solution) << "board " << k + 1;
        EXPECT_EQ(b[k].solution_first, want[k].first) << "board " << k + 1;
        EXPECT_EQ(b[k].solution_last, want[k].last) << "board " << k + 1;
    }
    EXPECT_EQ(b[0].last_line, 4);
    EXPECT_EQ(b[1].last_line, 10);
}
