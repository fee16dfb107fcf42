// Push generation order and the locked block formation rule.
#include <gtest/gtest.h>

#include <vector>

#include "test_search_board.h"

using namespace soko;
using soko_test::set_board;

namespace {

std::vector<PushCode> pushes() {
    std::vector<PushCode> list(PUSH_LIST_SIZE);
    list.resize(gen_pushes(list.data()));
    return list;
}

const std::vector<std::string> THREE_BOXES = {
    "#######",
    "#     #",
    "# $@$ #",
    "#  $  #",
    "#     #",
    "#######",
};

}  // namespace

TEST(SearchPushGen, BreadthFirstOrderWithNeighboursLeftRightUpDown) {
    set_board(THREE_BOXES);
    const std::vector<PushCode> expected = {
        make_push_code(2, 2, DIR_LEFT),  make_push_code(2, 4, DIR_RIGHT),
        make_push_code(3, 3, DIR_DOWN),  make_push_code(2, 2, DIR_DOWN),
        make_push_code(2, 4, DIR_DOWN),  make_push_code(2, 2, DIR_RIGHT),
        make_push_code(2, 4, DIR_LEFT),  make_push_code(3, 3, DIR_RIGHT),
        make_push_code(2, 2, DIR_UP),    make_push_code(3, 3, DIR_LEFT),
        make_push_code(2, 4, DIR_UP),    make_push_code(3, 3, DIR_UP),
    };
    EXPECT_EQ(pushes(), expected);
    EXPECT_EQ(norm_row, 1);
    EXPECT_EQ(norm_col, 1);
    EXPECT_EQ(locked_block_cutoffs, 0u);
    EXPECT_EQ(man_row, 2);
    EXPECT_EQ(man_col, 3);
    EXPECT_EQ(man_dist[square_index(2, 3)], 1);
    EXPECT_EQ(man_dist[square_index(1, 3)], 2);
    EXPECT_EQ(man_dist[square_index(4, 3)], 9);
    EXPECT_EQ(man_dist[square_index(2, 2)], 0);
}

TEST(SearchPushGen, CodesDecodeToRowColumnAndDirection) {
    const PushCode code = make_push_code(100, 77, DIR_LEFT);
    EXPECT_EQ(code >> 9, 100);
    EXPECT_EQ((code >> 2) & 127, 77);
    EXPECT_EQ(code & 3, DIR_LEFT);
}

TEST(SearchPushGen, RefusedPushesCountedDroppedOnesNot) {
    const std::vector<std::string> rows = {
        "#######",
        "#. $ .#",
        "#   $ #",
        "#  @  #",
        "#######",
    };
    set_board(rows);
    // The push up of the box at (2,4) meets the wall and the loose box at
    // (1,3): refused and counted. The push up of (1,3) meets a wall: dropped.
    std::vector<PushCode> expected = {
        make_push_code(2, 4, DIR_RIGHT), make_push_code(1, 3, DIR_RIGHT),
        make_push_code(2, 4, DIR_LEFT),  make_push_code(1, 3, DIR_LEFT),
        make_push_code(2, 4, DIR_DOWN),
    };
    EXPECT_EQ(pushes(), expected);
    EXPECT_EQ(locked_block_cutoffs, 1u);
    EXPECT_EQ(man_dist[square_index(1, 4)], 6);
    EXPECT_EQ(man_dist[square_index(1, 1)], 5);
    // Counted again at every generation.
    pushes();
    EXPECT_EQ(locked_block_cutoffs, 2u);

    // A destination where no box may stand drops the push without counting.
    set_board(rows);
    box_allowed[square_index(2, 5)] = 0;
    box_allowed[square_index(1, 4)] = 0;
    locked_block_cutoffs = 0;
    expected.erase(expected.begin());
    expected.erase(expected.begin());
    EXPECT_EQ(pushes(), expected);
    EXPECT_EQ(locked_block_cutoffs, 0u);
}

TEST(SearchPushGen, ShutInManPushesFromHisSquareOnly) {
    set_board({
        "#######",
        "#  $  #",
        "# $@$ #",
        "#  *  #",
        "#  .  #",
        "#######",
    });
    const std::vector<PushCode> expected = {
        make_push_code(2, 2, DIR_LEFT), make_push_code(2, 4, DIR_RIGHT),
        make_push_code(3, 3, DIR_DOWN),
    };
    EXPECT_EQ(pushes(), expected);
    EXPECT_EQ(norm_row, 2);
    EXPECT_EQ(norm_col, 3);
    EXPECT_EQ(man_dist[square_index(2, 3)], 1);
    EXPECT_EQ(man_dist[square_index(1, 1)], 0);
}

TEST(SearchPushGen, ClearsOnlyTheAreaInUse) {
    set_board(THREE_BOXES);
    man_dist[square_index(0, 0)] = 5;  // outside the area: left alone
    man_dist[square_index(4, 5)] = 9;  // inside: cleared, then reached
    man_dist[square_index(2, 2)] = 9;  // inside, under a box: cleared
    pushes();
    EXPECT_EQ(man_dist[square_index(0, 0)], 5);
    EXPECT_EQ(man_dist[square_index(4, 5)], 7);
    EXPECT_EQ(man_dist[square_index(2, 2)], 0);
}

// The locked block rule, by the cells around the destination D: the ahead
// square A, the side squares S1, S2 and the squares A1, A2 beside A.
namespace {

constexpr int W = CELL_WALL, B = CELL_BOX, T = CELL_BOX_ON_TARGET, F = CELL_FLOOR,
              G = CELL_TARGET;

struct LockCase {
    const char *what;
    int d, a, s1, a1, s2, a2;
    int locked;
};

const LockCase LOCK_CASES[] = {
    {"ahead free", F, F, W, W, W, W, 0},
    {"ahead box, sides free", F, B, F, F, F, F, 0},
    {"plain corner is not this rule's", F, W, W, F, F, F, 0},
    {"wall row with a loose box beside", F, W, B, W, F, F, 1},
    {"wall row, both on targets", G, W, T, W, F, F, 0},
    {"wall row, neighbour loose", G, W, B, W, F, F, 1},
    {"wall row, pushed box loose", F, W, T, W, F, F, 1},
    {"walls only, pushed box loose", F, W, W, W, F, F, 1},
    {"walls only, onto a target", G, W, W, W, F, F, 0},
    {"diagonal against a box on target", F, T, W, F, F, W, 1},
    {"diagonal onto a target", G, T, W, F, F, W, 0},
    {"diagonal, box ahead loose", G, B, W, F, F, W, 1},
    {"diagonal needs a wall at the side", F, T, B, F, F, W, 0},
    {"diagonal needs a wall ahead-side", F, T, W, F, F, B, 0},
    {"diagonal needs a box ahead", F, W, W, F, F, W, 0},
    {"box square, all on targets", G, T, T, T, F, F, 0},
    {"box square, pushed box loose", F, T, T, T, F, F, 1},
    {"box square, ahead loose", G, B, T, T, F, F, 1},
    {"box square, side loose", G, T, B, T, F, F, 1},
    {"box square, ahead-side loose", G, T, T, B, F, F, 1},
    {"box and wall square, all on targets", G, T, W, T, F, F, 0},
};

// Offsets (row, column) of A, S1, A1, S2, A2 for each direction code.
const int AROUND[4][5][2] = {
    {{-1, 0}, {0, -1}, {-1, -1}, {0, 1}, {-1, 1}},  // up
    {{0, 1}, {-1, 0}, {-1, 1}, {1, 0}, {1, 1}},     // right
    {{1, 0}, {0, 1}, {1, 1}, {0, -1}, {1, -1}},     // down
    {{0, -1}, {1, 0}, {1, -1}, {-1, 0}, {-1, -1}},  // left
};

}  // namespace

TEST(SearchPushGen, LockedBlockRuleTable) {
    const int r = 5, c = 5;
    for (const LockCase &lc : LOCK_CASES) {
        for (int dir = 0; dir < 4; ++dir) {
            for (int mirrored = 0; mirrored < 2; ++mirrored) {
                for (int s = 0; s < GRID_SIZE; ++s) board[s] = CELL_FLOOR;
                // The box pushed stands behind D; the man behind it.
                board[square_index(r - AROUND[dir][0][0], c - AROUND[dir][0][1])] = CELL_BOX;
                board[square_index(r, c)] = lc.d;
                const int values[5] = {lc.a, mirrored ? lc.s2 : lc.s1, mirrored ? lc.a2 : lc.a1,
                                       mirrored ? lc.s1 : lc.s2, mirrored ? lc.a1 : lc.a2};
                for (int i = 0; i < 5; ++i)
                    board[square_index(r + AROUND[dir][i][0], c + AROUND[dir][i][1])] = values[i];
                EXPECT_EQ(locked_block_test(r, c, dir), lc.locked)
                    << lc.what << ", direction " << dir << (mirrored ? ", mirrored" : "");
            }
        }
    }
}
