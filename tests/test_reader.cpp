/*
 * The tests write board text to a scratch file, run read_line or read_board on it, and check the
 * return code, the exact stderr text and the global board state left behind. Most read_board tests
 * go through read_capturing, while the read_line tests open the file themselves. Those must call
 * reset_reader first, because the chunk buffer outlives a call and could still hold bytes of the
 * previous file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "board/board.h"
#include "board/reader.h"
#include "support/board_io.h"

using namespace soko;
using namespace soko_test;

namespace {

// The text comes back as the return value and the code through *result, so a test can compare the
// messages in one expression and look at the code afterwards. A number of -1 reads without looking
// for a header.
std::string read_capturing(const std::string &text, long number, int *result) {
    testing::internal::CaptureStderr();
    *result = read_text(text, number);
    return testing::internal::GetCapturedStderr();
}

// One man, one box and one target inside walls, so it reads without errors and the header in front
// of it alone decides the outcome.
const char *SMALL = "#####\n#@$.#\n#####\n";

// read_board empties the chunk buffer before it opens the file, so a failed
// open leaves read_line ready to start on a new file.
void reset_reader() {
    // The failed open prints an error, which is captured and dropped here so that it can't mix
    // with the text a test compares.
    testing::internal::CaptureStderr();
    read_board("/nonexistent-file-for-reset", -1);
    testing::internal::GetCapturedStderr();
}

}  // namespace

// Carriage return plus newline is one line end, but newline plus carriage return is two. In the
// last variant "cd\n\ref" therefore gives "cd", an empty line and "ef", the same four lines as the
// others.
TEST(ReadLine, EveryLineEndGivesTheSameLines) {
    const char *variants[] = {"ab\ncd\n\nef", "ab\rcd\r\ref\r", "ab\r\ncd\r\n\r\nef\r\n", "ab\r\ncd\n\ref"};
    for (const char *text : variants) {
        std::string path = write_file("lines.txt", text);
        reset_reader();
        int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        testing::internal::CaptureStderr();
        std::string lines;
        char buf[LINE_CAPACITY];
        int cap = LINE_CAPACITY;
        int r;
        while ((r = read_line(fd, buf, &cap)) == 0) {
            lines += std::string(buf, cap) + "|";
            // cap is the room in buf on the way in and the line's length on the way out, so it
            // must be set again before each call.
            cap = LINE_CAPACITY;
        }
        close(fd);
        std::string err = testing::internal::GetCapturedStderr();
        // A result of 1 is the plain end of the file, as opposed to -1 for an error.
        EXPECT_EQ(r, 1) << text;
        EXPECT_EQ(lines, "ab|cd||ef|") << text;
        // Just the variants ending in "ef" lack a final line end. Their last line is still
        // delivered, with a warning.
        bool unterminated = std::string(text).back() == 'f';
        EXPECT_EQ(err, unterminated ? "Warning: Found EOF in middle of line 4 !\n" : "") << text;
    }
}

// Both lengths end in a newline, so no end-of-file warning can appear beside the expected text.
TEST(ReadLine, LineLimitIs4095Characters) {
    for (int len : {4095, 4096}) {
        std::string path = write_file("long.txt", std::string(len, '#') + "\n");
        reset_reader();
        int fd = open(path.c_str(), O_RDONLY);
        char buf[LINE_CAPACITY];
        int cap = LINE_CAPACITY;
        testing::internal::CaptureStderr();
        int r = read_line(fd, buf, &cap);
        std::string err = testing::internal::GetCapturedStderr();
        close(fd);
        if (len == 4095) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(cap, 4095);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(err, "Too long input line !\n");
        }
    }
}

// The empty first line counts as row 1, and rows and columns count from 1. The 12 floor squares
// are 8 leading blanks, 1 blank and the box's square in row 3, and 2 blanks in row 4.
TEST(ReadBoard, CountsAndBoundsOfASimpleBoard) {
    int r;
    EXPECT_EQ(read_capturing("\n  ####\n  #+*$ #\n  #.  #\n  ####\n", -1, &r),
              "Warning: Less boxes than targets !\n");
    ASSERT_EQ(r, 0);
    EXPECT_EQ(row_count, 5);
    EXPECT_EQ(max_width, 8);
    EXPECT_EQ(box_count, 2);
    EXPECT_EQ(boxes_on_target, 1);
    EXPECT_EQ(target_count, 3);   // the man's target counts as a target
    EXPECT_EQ(floor_count, 12);   // blanks before the walls are floor squares too
    EXPECT_EQ(man_row, 3);
    EXPECT_EQ(man_col, 4);
    // Blank squares before the walls are floor, so they are in the area in use.
    EXPECT_EQ(first_row, 2);
    EXPECT_EQ(last_row, 5);
    EXPECT_EQ(first_col, 1);
    EXPECT_EQ(last_col, 7);
    // The man is kept only in man_row and man_col; the grid holds the bare target beneath him.
    EXPECT_EQ(board[square_index(3, 4)], CELL_TARGET);
    EXPECT_EQ(board[square_index(3, 5)], CELL_BOX_ON_TARGET);
    EXPECT_EQ(board[square_index(3, 6)], CELL_BOX);
}

TEST(ReadBoard, SelectsTheBoardByHeaderNumber) {
    const std::string file =
        "> 1\n#####\n#@$.#\n#####\n"
        ">30\n#######\n#@ $ .#\n#######\n"
        "  >3 third board\n######\n#@$ .#\n######\n"
        ">3\n#@$$..#\n";
    int r;
    EXPECT_EQ(read_capturing(file, 3, &r), "");
    ASSERT_EQ(r, 0);
    EXPECT_EQ(row_count, 3);
    EXPECT_EQ(max_width, 6);
    EXPECT_EQ(board[square_index(2, 3)], CELL_BOX);
    EXPECT_EQ(line_number, 13u);  // the next header ended the board
    EXPECT_EQ(read_capturing(file, 4, &r), "Couldn't find board number 4 in file " +
                                               scratch_dir() + "/level.txt !\n");
    EXPECT_EQ(r, 1);
}

TEST(ReadBoard, HeaderForms) {
    struct Case {
        const char *header;
        long number;
        bool matches;
    } cases[] = {
        {">7", 7, true},      {"  >  7 text", 7, true}, {"\t>\t7", 7, true},  {">007", 7, true},
        {">-7", 7, false},    {">x7", 7, false},        {">70", 7, false},    {">0", 0, true},
        {">2147483647", 2147483647, true},
        // A digit run beyond 31 bits matches no number, whatever it would wrap to.
        {">4294967303", 7, false},
    };
    // 4294967303 is 2^32 + 7, so a 32-bit wrap would turn it into 7 and wrongly match.
    for (const Case &c : cases) {
        int r;
        std::string err = read_capturing(std::string(c.header) + "\n" + SMALL, c.number, &r);
        EXPECT_EQ(r, c.matches ? 0 : 1) << c.header << " " << err;
    }
}

// The header ends the board before its first row, so the check for a man is the one that fails.
TEST(ReadBoard, WithoutANumberAFileStartingWithAHeaderIsEmpty) {
    int r;
    EXPECT_EQ(read_capturing(std::string(">1\n") + SMALL, -1, &r), "No man found !\n");
    EXPECT_EQ(r, 1);
}

// The man is checked before the boxes, and the boxes before the comparison with the targets; the
// second case lacks both man and box but reports just the man. These checks still run after an
// illegal symbol: in "#@$-.#" the target behind the '-' is never read, leaving 1 box against 0
// targets.
TEST(ReadBoard, MessagesAndTheirOrder) {
    struct Case {
        std::string text;
        int result;
        std::string err;
    } cases[] = {
        {"", 1, "No man found !\n"},
        {"#####\n#  .#\n#####\n", 1, "No man found !\n"},
        {"#####\n#@ .#\n#####\n", 1, "No boxes found !\n"},
        {"######\n#@$$.#\n######\n", 1, "More boxes than targets !\n"},
        {"######\n#@$..#\n######\n", 0, "Warning: Less boxes than targets !\n"},
        {"#####\n#@@$.#\n", 1, "More than one man !\n"},
        {"#####\n#@$.#\n#####", 0, "Warning: Found EOF in middle of line 3 !\n"},
        // The illegal symbol ends the board; the first character is reported as pos 2.
        {"#####\n#@$.#\n#####\n; comment\n#@$.#\n", 0, "Illegal symbol ';' in line 4, pos 2 !\n"},
        {"#####\n#@$.\t#\n", 0, "Illegal symbol '\t' in line 2, pos 6 !\n"},
        {"#####\n#@$-.#\n", 1, "Illegal symbol '-' in line 2, pos 5 !\n" "More boxes than targets !\n"},
        {std::string("#@$.") + '\0' + "#\n", 0, std::string("Illegal symbol '") + '\0' + "' in line 1, pos 6 !\n"},
        {std::string(126, '#') + "\n#@$.#\n", 0, ""},
        {std::string(127, '#') + "\n#@$.#\n", 1, "Too big board !\n"},
        {std::string(4096, '#') + "\n", 1, "Too long input line !\n"},
    };
    for (const Case &c : cases) {
        int r;
        // The label is cut to 40 characters because some cases hold lines of thousands.
        EXPECT_EQ(read_capturing(c.text, -1, &r), c.err) << c.text.substr(0, 40);
        EXPECT_EQ(r, c.result) << c.text.substr(0, 40);
    }
}

// The cut line is 5 wide in the first board, below the 7 of the line above, and 9 wide in the
// second, above the 3 there.
TEST(ReadBoard, IllegalSymbolKeepsTheWidthReadSoFar) {
    int r;
    read_capturing("#######\n#@$.#x\n", -1, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(max_width, 7);  // the first line; the cut line counts up to the symbol
    read_capturing("###\n#@$.#####x\n", -1, &r);
    EXPECT_EQ(max_width, 9);
}

TEST(ReadBoard, RowLimitIs126Lines) {
    for (int rows : {126, 127}) {
        std::string text = "#@$.#\n";
        // The loop starts at 1 because the line with the man is already the first row.
        for (int i = 1; i < rows; ++i) text += "\n";  // empty lines are board lines too
        int r;
        std::string err = read_capturing(text, -1, &r);
        EXPECT_EQ(r, rows == 126 ? 0 : 1);
        EXPECT_EQ(err, rows == 126 ? "" : "Too big board !\n");
        if (rows == 126) {
            EXPECT_EQ(row_count, 126);
        }
    }
}

TEST(ReadBoard, SystemErrorsAreReported) {
    int r;
    testing::internal::CaptureStderr();
    r = read_board("/nonexistent/level.txt", -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Got error from open on input file: /nonexistent/level.txt !\nopen: No such file or directory\n");
    EXPECT_EQ(r, 1);
    testing::internal::CaptureStderr();
    // A directory can be opened read-only, so the failure shows up at the first read instead of at
    // the open.
    r = read_board(scratch_dir().c_str(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Got error from read !\nread: Is a directory\n");
    EXPECT_EQ(r, 1);
}
