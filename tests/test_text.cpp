/*
 * Checks how a board is turned into text and back: printed to stdout, written to a file and loaded
 * again. Each test first loads a level with load_prepared(), which fills the global board and
 * counts that the printing and writing functions then use. Output is captured from just before the
 * call, so the expected strings are exact to the last blank and newline.
 */
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "support/board_io.h"

using namespace soko;
using namespace soko_test;

namespace {
const char *LEVEL =
    "  #####\n"
    "###   #\n"
    "#.+$  #\n"
    "### $*#\n"
    "  #####\n";
}

TEST(TextForm, PrintBoardPlainAndNumbered) {
    ASSERT_EQ(load_prepared(LEVEL), 0);
    testing::internal::CaptureStdout();
    print_board(1);
    print_board(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              // Blanks outside the walls were floor; preparation made them wall.
              "#######\n"
              "###   #\n"
              "#.+$  #\n"
              "### $*#\n"
              "#######\n"
              "\n"
              "####### 0\n"
              "###   # 1\n"
              "#.+$  # 2\n"
              "### $*# 3\n"
              "####### 4\n"
              "0123456\n");
}

// The man is not stored in the cells: his real square (2,2) prints as a plain target and @ appears
// at (1,4). The sizes 3 and 5 are the last inner row and column; the border is printed beyond
// them.
TEST(TextForm, PrintGridShowsTheManWhereAsked) {
    ASSERT_EQ(load_prepared(LEVEL), 0);
    testing::internal::CaptureStdout();
    print_grid(board, 3, 5, 1, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "####### 0\n"
              "### @ # 1\n"
              "#..$  # 2\n"
              "### $*# 3\n"
              "####### 4\n"
              "0123456\n");
}

// The single row gains a wall row above and below, so the last row is numbered 2. The digit line
// follows that number and has 15 digits for 15 columns.
TEST(TextForm, DigitLineRepeatsEveryTenColumns) {
    ASSERT_EQ(load_prepared("#@$          .#\n"), 0);
    testing::internal::CaptureStdout();
    print_board(0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(out.rfind(" 2\n") + 3), "012345678901234\n");
}

TEST(TextForm, WrittenBoardReadsBackTheSame) {
    ASSERT_EQ(load_prepared(LEVEL), 0);
    std::string path = scratch_dir() + "/written.out";
    ASSERT_EQ(write_board_file(path.c_str()), 0);
    EXPECT_EQ(read_file(path),
              "#######\n"
              "###   #\n"
              "#.+$  #\n"
              "### $*#\n"
              "#######\n");
    // Cells and counts are copied now because the second load overwrites the globals.
    int32_t cells[GRID_SIZE];
    for (int i = 0; i < GRID_SIZE; ++i) cells[i] = board[i];
    int counts[] = {box_count, boxes_on_target, target_count, floor_count, man_row, man_col, last_row, last_col};
    // Messages from loading are captured only to keep them out of the test output; they are not
    // checked.
    testing::internal::CaptureStderr();
    ASSERT_EQ(load_prepared(read_file(path)), 0);
    testing::internal::GetCapturedStderr();
    int again[] = {box_count, boxes_on_target, target_count, floor_count, man_row, man_col, last_row, last_col};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(again[i], counts[i]) << i;
    for (int i = 0; i < GRID_SIZE; ++i) ASSERT_EQ(board[i], cells[i]) << i;
}

TEST(TextForm, WriteFailuresAreReported) {
    ASSERT_EQ(load_prepared(LEVEL), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(write_board_file("/nonexistent-dir/x.out"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't open /nonexistent-dir/x.out for write !\n");
    // A full device: the data cannot be written, which shows at the latest on close.
    testing::internal::CaptureStderr();
    // This path opens normally, so it reaches the failure after the open, which the first path
    // cannot.
    EXPECT_EQ(write_board_file("/dev/full"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Got error from close on /dev/full !\n");
}
