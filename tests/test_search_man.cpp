// The man's breadth-first search, the normalised square and walk tracing.
#include <gtest/gtest.h>

#include <string>

#include "test_search_board.h"

using namespace soko;
using soko_test::set_board;

namespace {

// Returns the walk to (row, col) from the last normalise_man call. The text is built from the
// back: a zero ends the buffer, solution_pos starts just before it and moves down per letter, so
// the walk begins at solution_pos + 1.
std::string traced(int row, int col) {
    reserve_search_room(511, 1);
    solution[solution_size - 1] = 0;
    solution_pos = solution_size - 2;
    trace_walk(row, col);
    return std::string(solution + solution_pos + 1);
}

const std::vector<std::string> OPEN_ROOM = {
    "#########",
    "#       #",
    "#       #",
    "#       #",
    "#       #",
    "#   @   #",
    "#       #",
    "#       #",
    "#########",
};

}  // namespace

TEST(SearchMan, DiagonalStepGoesThroughTheSquareAboveTheTarget) {
    set_board(OPEN_ROOM);
    int32_t r = 5, c = 4;
    normalise_man(board, last_row, last_col, &r, &c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(man_dist[square_index(5, 4)], 1);
    // Distances start at 1 on the man's own square, leaving 0 for unreached: two steps away gives
    // 3, and (1,1), seven steps away, gives 8.
    EXPECT_EQ(man_dist[square_index(6, 5)], 3);
    EXPECT_EQ(man_dist[square_index(1, 1)], 8);
    EXPECT_EQ(traced(6, 5), "rd");
    EXPECT_EQ(solution_pos, solution_size - 4);
    // The call above overwrote r and c with the normalised square, so the man's square has to be
    // set again.
    r = 5;
    c = 5;
    normalise_man(board, last_row, last_col, &r, &c);
    EXPECT_EQ(traced(6, 6), "rd");
}

TEST(SearchMan, TracedWalksReadForwardsWithTheTestOrder) {
    set_board(OPEN_ROOM);
    int32_t r = 5, c = 4;
    normalise_man(board, last_row, last_col, &r, &c);
    // Above is tested first, then right, below, left.
    EXPECT_EQ(traced(4, 3), "ul");
    EXPECT_EQ(traced(6, 3), "ld");
    EXPECT_EQ(traced(4, 5), "ru");
    // Traced back from (1,1), the nearer square is on the right until column 4, then below, which
    // puts the four ups first.
    EXPECT_EQ(traced(1, 1), "uuuulll");
    EXPECT_EQ(traced(7, 7), "rrrdd");
}

TEST(SearchMan, NothingIsWrittenForTheStartOrAnUnreachedSquare) {
    set_board({
        "######",
        "#@#  #",
        "######",
    });
    int32_t r = 1, c = 1;
    normalise_man(board, last_row, last_col, &r, &c);
    EXPECT_EQ(traced(1, 1), "");
    EXPECT_EQ(traced(1, 3), "");
    // Two letters would have left this at solution_size - 4, as in the first test.
    EXPECT_EQ(solution_pos, solution_size - 2);
}

TEST(SearchMan, EnclosedManAndClearedArea) {
    set_board({
        "#####",
        "# $ #",
        "#$@$#",
        "# $ #",
        "#####",
    });
    // Stale marks inside the area are cleared; the man's square is his own normal.
    for (int s = 0; s < GRID_SIZE; ++s)
        if (board[s] != CELL_WALL) man_dist[s] = 7;
    int32_t r = 2, c = 2;
    normalise_man(board, last_row, last_col, &r, &c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 2);
    // Only the man's square keeps a distance; the stale 7s on boxes and corners must become 0.
    for (int row = 1; row <= 3; ++row)
        for (int col = 1; col <= 3; ++col)
            EXPECT_EQ(man_dist[square_index(row, col)], row == 2 && col == 2 ? 1 : 0)
                << row << "," << col;
}

TEST(SearchMan, NormalisedSquareIsLeftMostOfTheTopRowOfTheRegion) {
    set_board({
        "#########",
        "#### ## #",
        "###     #",
        "# $$$$$$#",
        "#      @#",
        "#########",
    });
    int32_t r = 4, c = 7;
    normalise_man(board, last_row, last_col, &r, &c);
    // Boxes split the floor: the man below cannot get above them.
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 1);
    // Above the boxes, columns 4 and 7 both open into row 1; the left one wins although the man
    // starts below the other.
    r = 2;
    c = 7;
    normalise_man(board, last_row, last_col, &r, &c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 4);
    // The first call reached this square, so 0 shows that the second call cleared it.
    EXPECT_EQ(man_dist[square_index(4, 1)], 0);
}
