// Backward pull search: pull generation, counting and undoing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "test_search_board.h"

using namespace soko;
using soko_test::board_copy;
using soko_test::load;

namespace {

std::vector<PushCode> pulls() {
    std::vector<PushCode> list(PUSH_LIST_SIZE);
    list.resize(gen_pulls(list.data()));
    return list;
}

}  // namespace

TEST(SearchPulls, OrderAndTheSquareBehindTheMan) {
    load({
        "#####",
        "# $ #",
        "#$@ #",
        "#   #",
        "#####",
    });
    const auto before = board_copy();
    // From the man: the box on his left pulled right, the box above pulled
    // down. The box at (1,2) seen from (1,3) and the one at (2,1) seen from
    // (3,1) have a wall behind the man.
    const std::vector<PushCode> expected = {make_push_code(2, 1, DIR_RIGHT),
                                            make_push_code(1, 2, DIR_DOWN)};
    EXPECT_EQ(pulls(), expected);
    EXPECT_EQ(norm_row, 1);
    EXPECT_EQ(norm_col, 3);
    EXPECT_EQ(man_dist[square_index(3, 1)], 3);
    EXPECT_EQ(man_dist[square_index(1, 1)], 0);
    EXPECT_EQ(board_copy(), before);
    EXPECT_EQ(man_row, 2);
    EXPECT_EQ(man_col, 2);
}

TEST(SearchPulls, AnyBoxOntoAnyFreeSquareFromEverySide) {
    load({
        "###########",
        "#xxxxxxxxx#",
        "#xxxxxxxxx#",
        "#xx$xxx*xx#",
        "#xxxxxxxxx#",
        "#xxxx@xxxx#",
        "###########",
    });
    // No box_allowed test, no locked test, no counter; a box on a target is
    // pulled like any other, and each box from all four sides.
    std::vector<PushCode> expected;
    for (int dir = 0; dir < 4; ++dir) {
        expected.push_back(make_push_code(3, 3, dir));
        expected.push_back(make_push_code(3, 7, dir));
    }
    std::vector<PushCode> got = pulls();
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(locked_block_cutoffs, 0u);
}

TEST(SearchPulls, LeafIsCountedAndRecordedNotExpanded) {
    load({
        "######",
        "# *@ #",
        "######",
    });
    const auto before = board_copy();
    search_pulls(0);
    EXPECT_EQ(nodes_searched, 1u);
    EXPECT_EQ(entries_used, 1u);
    EXPECT_EQ(board_copy(), before);
    EXPECT_EQ(man_col, 3);
}

TEST(SearchPulls, OnePullThenNothingAndAllRestored) {
    load({
        "######",
        "# *@ #",
        "######",
    });
    const auto before = board_copy();
    const uint64_t key = hash_key;
    search_pulls(1);
    EXPECT_EQ(nodes_searched, 2u);
    EXPECT_EQ(entries_used, 2u);
    EXPECT_EQ(board_copy(), before);
    EXPECT_EQ(hash_key, key);
    EXPECT_EQ(boxes_on_target, 1);
    EXPECT_EQ(man_row, 1);
    EXPECT_EQ(man_col, 4);  // where the pull left him

    // The next limit adds nothing: the child has no pull.
    man_col = 3;
    search_pulls(2);
    EXPECT_EQ(entries_used, 2u);
    EXPECT_EQ(nodes_searched, 4u);
    // A repeat with the same limit is cut off at the root.
    man_col = 3;
    search_pulls(2);
    EXPECT_EQ(nodes_searched, 5u);
    EXPECT_EQ(hash_cutoffs, 1u);
}

TEST(SearchPulls, DeeperSearchesRestoreBoardAndKey) {
    load({
        "#########",
        "#       #",
        "#   .   #",
        "#  ***  #",
        "#       #",
        "#   @   #",
        "#########",
    });
    const auto before = board_copy();
    const uint64_t key = hash_key;
    for (int d = 0; d < 6; ++d) {
        man_row = 5;
        man_col = 4;
        search_pulls(d);
        EXPECT_EQ(board_copy(), before) << d;
        EXPECT_EQ(hash_key, key) << d;
        EXPECT_EQ(boxes_on_target, 3) << d;
    }
    EXPECT_GT(entries_used, 6u);
}
