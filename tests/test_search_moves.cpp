// Move-optimal search: last ply, counting, early success and undoing.
#include <gtest/gtest.h>

#include "test_search_board.h"

using namespace soko;
using soko_test::board_copy;
using soko_test::load;

namespace {

void record_start(int remaining) {
    const uint64_t key = hash_key ^ man_keys[square_index(man_row, man_col)];
    tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
}

}  // namespace

TEST(SearchMoves, LastPlyPushThatCompletesTheBoard) {
    load({
        "#####",
        "#@$.#",
        "#####",
    });
    const auto before = board_copy();
    EXPECT_EQ(search_moves(0), 1);
    EXPECT_EQ(solution[0], 7);  // "R"
    EXPECT_EQ(nodes_searched, 0u);
    EXPECT_EQ(entries_used, 0u);
    EXPECT_EQ(board_copy(), before);  // the last push is not made on the board
    EXPECT_EQ(boxes_on_target, 0);
}

TEST(SearchMoves, LastPlyNeverWalksNorMakesOtherPushes) {
    // A walk is needed first.
    load({
        "######",
        "#@ $.#",
        "######",
    });
    EXPECT_EQ(search_moves(0), 0);
    EXPECT_EQ(nodes_searched, 0u);
    EXPECT_EQ(entries_used, 0u);

    // A box moved from one target to another does not complete the board.
    load({
        "######",
        "#@*. #",
        "#  $.#",
        "######",
    });
    EXPECT_EQ(search_moves(0), 0);

    // Two boxes off target: one push cannot complete the board.
    load({
        "######",
        "#@$. #",
        "#  $.#",
        "######",
    });
    EXPECT_EQ(search_moves(0), 0);
    EXPECT_EQ(nodes_searched, 0u);
}

TEST(SearchMoves, CountsMovesDropsDeadSquaresCountsLockedPushes) {
    load({
        "######",
        "#$  .#",
        "#.$  #",
        "#x@xx#",
        "######",
    });
    // Walks left and right are nodes; the push up freezes with the box at
    // (1,1) under the wall: a node and a locked cutoff.
    EXPECT_EQ(search_moves(1), 0);
    EXPECT_EQ(nodes_searched, 3u);
    EXPECT_EQ(locked_block_cutoffs, 1u);
    EXPECT_EQ(entries_used, 2u);

    load({
        "######",
        "#@$x.#",
        "######",
    });
    EXPECT_EQ(search_moves(3), 0);
    EXPECT_EQ(nodes_searched, 0u);
    EXPECT_EQ(locked_block_cutoffs, 0u);
}

TEST(SearchMoves, EarlySuccessAboveTheLastPly) {
    load({
        "#####",
        "#@$.#",
        "#####",
    });
    solution[2] = 42;
    EXPECT_EQ(search_moves(3), 1);
    EXPECT_EQ(solution[3], 7);
    EXPECT_EQ(solution[2], 42);  // lower entries are not written
    EXPECT_EQ(nodes_searched, 1u);
    EXPECT_EQ(entries_used, 1u);
    // The completed position stays.
    EXPECT_EQ(boxes_on_target, 1);
    EXPECT_EQ(board[square_index(1, 3)], CELL_BOX_ON_TARGET);
    EXPECT_EQ(man_col, 2);
}

TEST(SearchMoves, WalkBackIsCutOffByTheParentsEntry) {
    load({
        "######",
        "#@ $.#",
        "######",
    });
    nodes_searched = 1;
    record_start(2);
    EXPECT_EQ(search_moves(2), 1);
    EXPECT_EQ(solution[2], 3);  // "r"
    EXPECT_EQ(solution[1], 7);  // "R", an early success
    EXPECT_EQ(nodes_searched, 4u);
    EXPECT_EQ(hash_cutoffs, 1u);
    EXPECT_EQ(hash_hits, 1u);
}

TEST(SearchMoves, UnsuccessfulIterationsUndoEverything) {
    load({
        "####",
        "# .#",
        "#  ###",
        "#*@  #",
        "#  $ #",
        "#  ###",
        "####",
    });
    const auto before = board_copy();
    const uint64_t key = hash_key;
    for (int d = 0; d < 12; ++d) {
        record_start(d);
        ASSERT_EQ(search_moves(d), 0) << d;
        EXPECT_EQ(board_copy(), before) << d;
        EXPECT_EQ(hash_key, key) << d;
        EXPECT_EQ(boxes_on_target, 1) << d;
        EXPECT_EQ(man_row, 3) << d;
        EXPECT_EQ(man_col, 2) << d;
    }
    EXPECT_GT(hash_cutoffs, 0u);
}
