#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "board/prepare.h"
#include "support/board_io.h"

using namespace soko;
using namespace soko_test;

namespace {

// box_allowed over the area in use, one line per row.
std::string allowed_map() {
    std::string out;
    for (int r = first_row; r <= last_row; ++r) {
        for (int c = first_col; c <= last_col; ++c) out += box_allowed[square_index(r, c)] ? '1' : '0';
        out += '\n';
    }
    return out;
}

std::string prepare_capturing(const std::string &text, int verbose, int *removed) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int r = read_text(text);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 0);
    *removed = prune_unreachable(verbose);
    floor_count -= *removed;
    shift_board(verbose);
    mark_box_allowed();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Prepare, DeadRowsColumnsAndCorners) {
    int removed;
    std::string out = prepare_capturing(
        "#######\n"
        "#@    #\n"
        "# $   #\n"
        "#    .#\n"
        "#######\n",
        1, &removed);
    EXPECT_EQ(out, "Maximum distance from start pos = 6 !\nMoved the board 1 up and 1 left !\n");
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(first_row, 1);
    EXPECT_EQ(first_col, 1);
    EXPECT_EQ(last_row, 3);
    EXPECT_EQ(last_col, 5);
    EXPECT_EQ(man_row, 1);
    EXPECT_EQ(man_col, 1);
    EXPECT_EQ(row_count, 4);
    EXPECT_EQ(max_width, 6);
    // The top row runs along the wall without a target; the left column too.
    // The bottom row holds the target, so only its corner is dead.
    EXPECT_EQ(allowed_map(),
              "00000\n"
              "01111\n"
              "01111\n");
    // Outside the area in use everything is wall and man_dist is clear.
    for (int c = 0; c < GRID_DIM; ++c) {
        EXPECT_EQ(board[square_index(4, c)], CELL_WALL);
        EXPECT_EQ(man_dist[square_index(4, c)], 0);
    }
    for (int r = 0; r < GRID_DIM; ++r) EXPECT_EQ(man_dist[square_index(r, 6)], 0);
}

TEST(Prepare, AnOpeningAnywhereKeepsARowAlive) {
    int removed;
    prepare_capturing(
        "#########\n"
        "#### ####\n"
        "#@  $  .#\n"
        "#########\n",
        0, &removed);
    // Row 3 (now row 2) has walls below all along but reaches a target; the
    // square under the opening keeps the row alive above. The dead end of the
    // one-square corridor above is a corner.
    EXPECT_EQ(allowed_map(),
              "0000000\n"
              "0111111\n");
}

TEST(Prepare, DeadEndOfACorridorUnlessItIsATarget) {
    int removed;
    prepare_capturing(
        "######\n"
        "#@ $ #\n"
        "#### #\n"
        "#.   #\n"
        "######\n",
        0, &removed);
    // Row 1 is walled above all along; column 4 is walled on its right all
    // along, corridor square included; the corner (3,4) is dead, the target
    // in the corner (3,1) is not.
    EXPECT_EQ(allowed_map(),
              "0000\n"
              "0000\n"
              "1110\n");
}

TEST(Prepare, UnreachablePartsAreRemovedWithWarnings) {
    int removed;
    std::string out = prepare_capturing(
        "   #######\n"
        "   #@ $ .#\n"
        "   #######\n"
        "   # $*. #\n"
        "   #######\n",
        0, &removed);
    EXPECT_EQ(out,
              "Warning: Removing unreachable box at (4, 6) !\n"
              "Warning: Removing unreachable box on target at (4, 7) !\n"
              "Warning: Removing unreachable target at (4, 8) !\n");
    // 3 leading blanks on each of the 5 lines, 2 floors and the box's floor in row 4.
    EXPECT_EQ(removed, 15 + 3);
    EXPECT_EQ(box_count, 1);
    EXPECT_EQ(target_count, 1);
    EXPECT_EQ(boxes_on_target, 0);
    EXPECT_EQ(floor_count, 4);
    EXPECT_EQ(last_row, 1);
    EXPECT_EQ(last_col, 5);
}

TEST(Prepare, ABoardAtRowOneColumnOneIsNotMoved) {
    int removed;
    std::string out = prepare_capturing("@$.\n", 1, &removed);
    EXPECT_EQ(out, "Maximum distance from start pos = 2 !\n");
    EXPECT_EQ(allowed_map(), "011\n");  // the man's square is a corner
    out = prepare_capturing("#\n#@$.#\n#\n", 1, &removed);
    EXPECT_EQ(out, "Maximum distance from start pos = 2 !\nMoved the board 1 up and 1 left !\n");
    out = prepare_capturing("#@$.#\n", 1, &removed);
    EXPECT_EQ(out, "Maximum distance from start pos = 2 !\nMoved the board 0 up and 1 left !\n");
}

TEST(Prepare, ABoxedInManHasDistanceZero) {
    int removed;
    std::string out = prepare_capturing("###\n#@#\n###\n#$.#\n", 1, &removed);
    EXPECT_EQ(out,
              "Maximum distance from start pos = 0 !\n"
              "Warning: Removing unreachable box at (4, 2) !\n"
              "Warning: Removing unreachable target at (4, 3) !\n"
              "Moved the board 1 up and 1 left !\n");
}
