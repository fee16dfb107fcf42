// Push-optimal search: last ply, early success, region keys, undoing and
// the solution text.
#include <gtest/gtest.h>

#include <string>

#include "test_search_board.h"

using namespace soko;
using soko_test::board_copy;
using soko_test::load;
using soko_test::solve_pushes;

namespace {

// The text grows from the end of solution towards the front and solution_pos is the next free
// slot, so it starts one past it; with nothing written this is "".
std::string written() { return std::string(solution + solution_pos + 1); }

void reset_solution() {
    solution[solution_size - 1] = 0;
    solution_pos = solution_size - 2;
}

}  // namespace

TEST(SearchPushes, LastPlyAtTheRootIsCountedAndLookedUp) {
    load({
        "######",
        "#@ $.#",
        "######",
    });
    reset_solution();
    const auto before = board_copy();
    EXPECT_EQ(search_pushes(0), 1);
    EXPECT_EQ(written(), "R");  // the walk to the push is the driver's
    EXPECT_EQ(nodes_searched, 1u);
    EXPECT_EQ(entries_used, 1u);
    EXPECT_EQ(man_row, 1);
    // The man is left at (1,2), behind the box, and not on his start square (1,1), so the walk can
    // still be added in front.
    EXPECT_EQ(man_col, 2);
    EXPECT_EQ(board_copy(), before);
    EXPECT_EQ(boxes_on_target, 0);
}

// In the first board one box is missing, but * would go from target to target and $ pushed right
// ends on floor. In the second both boxes are loose, so one push cannot finish.
TEST(SearchPushes, LastPlyMakesOnlyTheCompletingPush) {
    load({
        "#######",
        "#@*.  #",
        "#  $ .#",
        "#######",
    });
    reset_solution();
    EXPECT_EQ(search_pushes(0), 0);
    EXPECT_EQ(nodes_searched, 1u);
    load({
        "######",
        "#@$. #",
        "#  $.#",
        "######",
    });
    EXPECT_EQ(search_pushes(0), 0);
    EXPECT_EQ(solution_pos, solution_size - 2);
}

TEST(SearchPushes, EarlySuccessDoesNotSearchTheSolvedPosition) {
    load({
        "#####",
        "#@$.#",
        "#####",
    });
    reset_solution();
    EXPECT_EQ(search_pushes(3), 1);
    EXPECT_EQ(written(), "R");
    // The solving push is noticed before any recursion, so the root stays the sole node although
    // more pushes were allowed.
    EXPECT_EQ(nodes_searched, 1u);
    EXPECT_EQ(entries_used, 1u);
    EXPECT_EQ(boxes_on_target, 0);
    EXPECT_EQ(board[square_index(1, 2)], CELL_BOX);
}

// Squares (3,1) and (1,5) lie in one region, so both searches use one key and the second is cut
// off at its root. The board needs three pushes: right and down for the left box, down for the
// right one.
TEST(SearchPushes, SameRegionSameKey) {
    const std::vector<std::string> rows = {
        "#######",
        "#     #",
        "# $  $#",
        "#@ . .#",
        "#######",
    };
    load(rows);
    EXPECT_EQ(search_pushes(1), 0);
    const uint64_t nodes = nodes_searched;
    const uint64_t cutoffs = hash_cutoffs;
    man_row = 1;
    man_col = 5;
    EXPECT_EQ(search_pushes(1), 0);
    EXPECT_EQ(nodes_searched, nodes + 1);
    EXPECT_EQ(hash_cutoffs, cutoffs + 1);
    // With more remaining pushes it is searched again.
    EXPECT_EQ(search_pushes(2), 1);
}

TEST(SearchPushes, UnsuccessfulIterationsRestoreBoardKeyAndCount) {
    load({
        "####",
        "# .#",
        "#  ###",
        "#*@  #",
        "#  $ #",
        "#  ###",
        "####",
    });
    reset_solution();
    const auto before = board_copy();
    const uint64_t key = hash_key;
    // The argument is one less than the pushes allowed, so d = 6 still tries 7. The man is set by
    // hand, as his square is not among the things checked as restored.
    for (int d = 0; d < 7; ++d) {  // the fewest pushes are 8
        man_row = 3;
        man_col = 2;
        ASSERT_EQ(search_pushes(d), 0) << d;
        EXPECT_EQ(board_copy(), before) << d;
        EXPECT_EQ(hash_key, key) << d;
        EXPECT_EQ(boxes_on_target, 1) << d;
        EXPECT_EQ(solution_pos, solution_size - 2) << d;
    }
    man_row = 3;
    man_col = 2;
    ASSERT_EQ(search_pushes(7), 1);
    EXPECT_EQ(board_copy(), before);
    EXPECT_EQ(hash_key, key);
    EXPECT_EQ(boxes_on_target, 1);
}

TEST(SearchPushes, WalkBeforeTheOnlyPushComesFromTheDriverSide) {
    load({
        "#####",
        "#@  #",
        "### #",
        "#.$ #",
        "#####",
    });
    int limit = 0;
    const std::string text = solve_pushes(5, &limit);
    EXPECT_EQ(text, "rrddL");
    EXPECT_EQ(limit, 1);
}

TEST(SearchPushes, WalksStandBetweenThePushLetters) {
    load({
        "#######",
        "#.$@$.#",
        "#######",
    });
    // Left first by the list order; then the walk back to push right.
    EXPECT_EQ(solve_pushes(5), "LrR");
}
