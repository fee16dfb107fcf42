// Reading boards from a level file as the solver reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/levelfile.h"

using namespace soko;

namespace {

// These tests read headers and boards from texts in the code and compare what comes back: 0 for
// success, or 1 with an exact message. A loaded board is turned back into text here, a line per
// row, so that a test can compare it with the rows it gave. Rows and columns of a board count from
// 1.
std::string cells_of(const ToolBoard &b) {
    std::string s;
    for (int r = 1; r <= b.rows; r++) {
        for (int c = 1; c <= b.width; c++) {
            const int sq = square_index(r, c);
            // The cell value is the index: 0 wall, 1 box, 2 box on a target, 3 floor, 4 target.
            const char *sym = "#$* .";
            char ch = sym[b.cell[sq]];
            // The man is a square number beside the cells, so he is drawn over the floor or target
            // below him.
            if (sq == b.man) ch = ch == '.' ? '+' : '@';
            s += ch;
        }
        s += '\n';
    }
    return s;
}

}  // namespace

// Blanks may stand around the sign and words after the number, but a sign with no number, a letter
// or a minus after it is no header. So nine lines give four headers.
TEST(LevelFile, HeadersCarryNumbersAsTheSolverReadsThem) {
    const std::string text =
        ">1\n#\n  > 12 hard ones\n>\n>x\n>-3\n\t>30\n>0007\n# >5 is a board line\n";
    std::vector<LevelHeader> headers;
    list_level_headers(text, &headers);
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(headers[0].number, 1);
    EXPECT_EQ(headers[0].line, 1);
    EXPECT_EQ(headers[1].number, 12);
    EXPECT_EQ(headers[1].line, 3);
    EXPECT_EQ(headers[2].number, 30);
    EXPECT_EQ(headers[3].number, 7);
}

TEST(LevelFile, BoardRunsFromItsHeaderToTheNext) {
    const std::string text =
        ">1\n#####\n#@$.#\n#####\n>30\n######\n#@$ .#\n######\n>3\n#######\n#@ $ .#\n#######\n>3\n#\n";
    static ToolBoard b;
    std::string error;
    // Two boards carry the number 3 and the first is taken; board 30 before them must not match.
    ASSERT_EQ(load_level_board(text, 3, &b, &error), 0) << error;
    EXPECT_EQ(cells_of(b), "#######\n#@ $ .#\n#######\n");
    EXPECT_EQ(b.boxes, 1);
    EXPECT_EQ(b.targets, 1);
    // Without a number the board starts on the first line, here a header.
    EXPECT_EQ(load_level_board(text, -1, &b, &error), 1);
    EXPECT_EQ(error, "no man");
    EXPECT_EQ(load_level_board(text, 4, &b, &error), 1);
    EXPECT_EQ(error, "no board number 4");
}

TEST(LevelFile, LineEndsDoNotMatter) {
    const char *texts[] = {
        ">1\n#####\n#@$.#\n#####\n",
        ">1\r#####\r#@$.#\r#####\r",
        ">1\r\n#####\r\n#@$.#\r\n#####",
        ">1\r#####\n#@$.#\r\n#####\r",
    };
    for (const char *t : texts) {
        static ToolBoard b;
        std::string error;
        ASSERT_EQ(load_level_board(t, 1, &b, &error), 0) << error;
        EXPECT_EQ(cells_of(b), "#####\n#@$.#\n#####\n");
    }
}

TEST(LevelFile, CharacterThatIsNoSymbolEndsTheBoard) {
    static ToolBoard b;
    std::string error;
    ASSERT_EQ(load_level_board(">1\n#####\n#@$.#\n#####\n; comment\n#@$.#\n", 1, &b, &error), 0);
    // The comment line began a row (all wall) before it ended the board.
    EXPECT_EQ(cells_of(b), "#####\n#@$.#\n#####\n#####\n");
    // The x ends the board before the second $, so one box is counted; two boxes for one target
    // would be refused.
    EXPECT_EQ(load_level_board(">1\n######\n#@$.x$\n", 1, &b, &error), 0);
    EXPECT_EQ(b.boxes, 1);
}

TEST(LevelFile, UnusableBoards) {
    // 4 + 122 + 1 = 127 columns; the next text has 1 + 126 = 127 rows.
    const std::string row127 = "#@$." + std::string(122, ' ') + "#";
    std::string rows127 = ">1\n#@$.#\n";
    for (int r = 0; r < 126; r++) rows127 += "#   #\n";
    struct {
        std::string text;
        const char *error;
    } cases[] = {
        {">1\n#####\n#@$@.#\n", "more than one man"},
        {">1\n#####\n# $.#\n", "no man"},
        {">1\n#####\n#@ .#\n", "no boxes"},
        {">1\n######\n#@$$.#\n", "more boxes than targets"},
        {">1\n" + row127 + "\n", "board too big"},
        {rows127, "board too big"},
    };
    for (const auto &c : cases) {
        static ToolBoard b;
        std::string error;
        EXPECT_EQ(load_level_board(c.text, 1, &b, &error), 1) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // Fewer boxes than targets is a board the solver takes.
    static ToolBoard b;
    std::string error;
    EXPECT_EQ(load_level_board(">1\n######\n#@$..#\n######\n", 1, &b, &error), 0);
}
