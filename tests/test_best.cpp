// The second objective: the fewest moves among the solutions with the
// fewest pushes, and the fewest pushes among those with the fewest moves,
// on boards worked out by hand and against an independent search.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/prepare.h"
#include "board/reader.h"
#include "bound/best.h"
#include "bound/bound.h"
#include "test_best_oracle.h"
#include "test_search_board.h"

using namespace soko;
using namespace soko_test;

namespace {

struct BestRun {
    std::string text;
    int pushes = -1;
    int moves = -1;
};

// The deepening's solution of the mode (the plain searches), then the
// second search from the start; the text of the better solution, or of the
// deepening's when none was better, replayed on the board.
BestRun solve_best(const std::vector<std::string> &rows, bool moves_mode) {
    BestRun out;
    load(rows);
    const std::string first = moves_mode ? solve_moves(200) : solve_pushes(80);
    load(rows);
    const Replay counted = replay(first);
    EXPECT_TRUE(counted.solved) << rows[1];
    load(rows);
    EXPECT_EQ(bound_prepare(), 0);
    const std::vector<int32_t> before = board_copy();
    const int man = square_index(man_row, man_col);
    const uint64_t key = hash_key;
    EXPECT_EQ(search_best(moves_mode ? 0 : 1, moves_mode ? counted.moves : counted.pushes,
                          moves_mode ? counted.pushes : counted.moves),
              0);
    out.text = first;
    if (best_moves() > 0) {
        std::vector<char> text(static_cast<size_t>(best_moves()) + 1, 'x');
        best_solution_text(text.data());
        out.text = text.data();
        EXPECT_EQ(static_cast<int>(out.text.size()), best_moves());
    }
    // The search leaves the start position as it found it.
    EXPECT_EQ(board_copy(), before);
    EXPECT_EQ(square_index(man_row, man_col), man);
    EXPECT_EQ(hash_key, key);
    const Replay played = replay(out.text);
    EXPECT_TRUE(played.legal && played.solved) << out.text;
    if (best_moves() > 0) {
        EXPECT_EQ(played.moves, best_moves());
        EXPECT_EQ(played.pushes, best_pushes());
    }
    out.pushes = played.pushes;
    out.moves = played.moves;
    return out;
}

// Four pushes: each box goes sideways and up, and between its two pushes
// the man walks round its corner (two steps). The man stands between the
// boxes, so the first push costs no walk; after the first box he walks two
// squares to the second: 4 + 2 + 2 + 2 = 10 moves.
const std::vector<std::string> TWO_CORNERS = {
    "#######",
    "#.   .#",
    "# $@$ #",
    "#     #",
    "#######",
};

// Each box needs one push; the man stands next to the left one's pushing
// square. Left box first: 1 + 1, then 3 along the middle row + 1, 6 moves;
// the other way round walks 5 and 3.
const std::vector<std::string> WALKS = {
    "######",
    "#@ #.#",
    "#   $#",
    "#$   #",
    "#.   #",
    "######",
};

// The box must go left twice, but the man stands on its left: he walks
// round through the bottom rows (eight steps) and pushes twice, 10 moves;
// or he pushes it right once, walks round (six steps) and pushes it left
// three times, 10 moves with 4 pushes.
const std::vector<std::string> AROUND = {
    "########",
    "#.@$   #",
    "#   #  #",
    "#      #",
    "# #    #",
    "########",
};

// The box can be pushed up only in the left three columns (walls below the
// others), so the fewest pushes are left, up, right, right: 3 + 1 + 6 + 1
// + 2 + 2 = 15 moves. Pushing it left twice first lets the man get below
// it in two steps instead of six: left, left, up and right three times, 13
// moves with 6 pushes.
const std::vector<std::string> CONFLICT = {
    "#######",
    "#  @ .#",
    "#   $ #",
    "#   ###",
    "#     #",
    "#######",
};

}  // namespace

TEST(Best, FewerWalksThanTheFirstSolution) {
    // The plain deepening's first solution walks 8 steps; the fewest is 6.
    load(TWO_CORNERS);
    const std::string first = solve_pushes(20);
    load(TWO_CORNERS);
    const Replay counted = replay(first);
    EXPECT_EQ(counted.pushes, 4);
    EXPECT_GT(counted.moves, 10);
    const BestRun pushes = solve_best(TWO_CORNERS, false);
    EXPECT_EQ(pushes.pushes, 4);
    EXPECT_EQ(pushes.moves, 10);
    EXPECT_EQ(pushes.text, "RdrUllLdlU");
    const BestRun moves = solve_best(TWO_CORNERS, true);
    EXPECT_EQ(moves.moves, 10);
    EXPECT_EQ(moves.pushes, 4);
    for (bool moves_mode : {false, true}) {
        const BestRun walks = solve_best(WALKS, moves_mode);
        EXPECT_EQ(walks.text, "dDrrrU");
    }
}

TEST(Best, FewerPushesThanTheFirstSolution) {
    const BestRun moves = solve_best(AROUND, true);
    EXPECT_EQ(moves.moves, 10);
    EXPECT_EQ(moves.pushes, 2);
    const BestRun pushes = solve_best(AROUND, false);
    EXPECT_EQ(pushes.pushes, 2);
    EXPECT_EQ(pushes.moves, 10);
}

TEST(Best, FewestMovesAndFewestPushesConflict) {
    const BestRun pushes = solve_best(CONFLICT, false);
    EXPECT_EQ(pushes.pushes, 4);
    EXPECT_EQ(pushes.moves, 15);
    const BestRun moves = solve_best(CONFLICT, true);
    EXPECT_EQ(moves.moves, 13);
    EXPECT_EQ(moves.pushes, 6);
    EXPECT_EQ(moves.text, "rrdLLdlUluRRR");
}

TEST(Best, SameAsTheIndependentSearch) {
    const std::vector<std::vector<std::string>> boards = {
        TWO_CORNERS,
        WALKS,
        AROUND,
        CONFLICT,
        {"########", "##  ####", "##   ###", "##.$  ##", "###@# ##", "### # ##", "###   ##", "########"},
        {"#####", "#.$.#", "# @ #", "#####"},
        {"######", "#    #", "# #@ #", "# $* #", "# .* #", "#    #", "######"},
        {"#######", "#     #", "# $ $ #", "#. @ .#", "#######"},
        {"######", "#  . #", "#  $ #", "#  # #", "#@   #", "######"},
        {"########", "#    .##", "# #@   #", "# $ # .#", "#   $  #", "##     #", "########"},
        {"#########", "#     # #", "# #   $ #", "#  @#   #", "#      .#", "#########"},
        {"######", "###  #", "# $$ #", "#.@  #", "#.#  #", "#   ##", "######"},
        {"#######", "## @###", "# .$  #", "#   $ #", "#   . #", "#######"},
        {"#######", "# @#  #", "# . . #", "# $$# #", "#. $  #", "#     #", "#######"},
    };
    for (const auto &rows : boards) {
        for (bool moves_mode : {false, true}) {
            load(rows);
            const OraclePair want = oracle_best(oracle_from_board(), !moves_mode);
            ASSERT_GE(want.pushes, 0) << rows[1];
            const BestRun got = solve_best(rows, moves_mode);
            EXPECT_EQ(got.pushes, want.pushes) << rows[1] << (moves_mode ? " moves" : " pushes");
            EXPECT_EQ(got.moves, want.moves) << rows[1] << (moves_mode ? " moves" : " pushes");
        }
    }
}

TEST(Best, MicrobanSampleAgainstTheIndependentSearch) {
    // The optima and the other count of one solution from the table
    // published for the collection; the pairs from the independent search
    // above, run offline (the Collection test below).
    struct Case {
        long board;
        int fewest_pushes, moves_published;
        int fewest_moves, pushes_published;
        OraclePair by_pushes, by_moves;
    } cases[] = {
        {13, 21, 69, 52, 23, {21, 54}, {23, 52}},
        {62, 30, 106, 64, 32, {30, 66}, {32, 64}},
        {65, 41, 186, 138, 47, {41, 140}, {45, 138}},
    };
    const std::string levels = std::string(FIXTURE_DIR) + "/microban_sample.levels";
    for (const Case &c : cases) {
        for (bool moves_mode : {false, true}) {
            std::memset(board, 0, sizeof board);
            std::memset(box_allowed, 0, sizeof box_allowed);
            std::memset(man_dist, 0, sizeof man_dist);
            ASSERT_EQ(read_board(levels.c_str(), c.board), 0);
            floor_count -= prune_unreachable(0);
            shift_board(0);
            box_count_less_one = box_count - 1;
            mark_box_allowed();
            ready_search();
            ASSERT_EQ(bound_prepare(), 0);
            ASSERT_EQ(search_best(moves_mode ? 0 : 1, moves_mode ? c.fewest_moves : c.fewest_pushes,
                                  moves_mode ? c.pushes_published : c.moves_published),
                      0);
            const OraclePair want = moves_mode ? c.by_moves : c.by_pushes;
            // Nothing better than the published solution when it is the best.
            const int published = moves_mode ? c.pushes_published : c.moves_published;
            if ((moves_mode ? want.pushes : want.moves) == published) {
                EXPECT_EQ(best_moves(), 0) << c.board;
                continue;
            }
            EXPECT_EQ(best_pushes(), want.pushes) << c.board << (moves_mode ? " moves" : " pushes");
            EXPECT_EQ(best_moves(), want.moves) << c.board << (moves_mode ? " moves" : " pushes");
            ASSERT_GT(best_moves(), 0);
            std::vector<char> text(static_cast<size_t>(best_moves()) + 1);
            best_solution_text(text.data());
            const Replay played = replay(text.data());
            EXPECT_TRUE(played.legal && played.solved) << c.board;
            EXPECT_EQ(played.pushes, want.pushes) << c.board;
            EXPECT_EQ(played.moves, want.moves) << c.board;
        }
    }
}

// Offline: the independent search on every board of a level file (the
// environment's BEST_LEVELS) that it finishes within BEST_POSITIONS
// positions, one line a board: number, then pushes and moves ordered by
// pushes, then by moves ("-" when not finished). Run with
// --gtest_also_run_disabled_tests --gtest_filter=Best.DISABLED_Collection.
TEST(Best, DISABLED_Collection) {
    const char *levels = std::getenv("BEST_LEVELS");
    ASSERT_NE(levels, nullptr);
    const char *most = std::getenv("BEST_POSITIONS");
    const size_t positions = most ? std::strtoul(most, nullptr, 10) : 3000000;
    const char *from = std::getenv("BEST_FROM");
    const char *to = std::getenv("BEST_TO");
    for (long number = from ? std::atol(from) : 1; number <= (to ? std::atol(to) : 155); ++number) {
        std::memset(board, 0, sizeof board);
        std::memset(box_allowed, 0, sizeof box_allowed);
        std::memset(man_dist, 0, sizeof man_dist);
        if (read_board(levels, number) != 0) break;
        floor_count -= prune_unreachable(0);
        shift_board(0);
        const OracleBoard ob = oracle_from_board();
        const OraclePair p = oracle_best(ob, true, positions);
        const OraclePair m = oracle_best(ob, false, positions);
        auto show = [](const OraclePair &x) {
            return x.pushes < 0 ? std::string("-\t-") : std::to_string(x.pushes) + "\t" + std::to_string(x.moves);
        };
        printf("%ld\t%s\t%s\n", number, show(p).c_str(), show(m).c_str());
        fflush(stdout);
    }
}
