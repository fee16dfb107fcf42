// Deadlock patterns: one that neither the freeze test nor the matching
// sees, every pattern of small boards checked against an exhaustive search
// of its boxes alone. Penalties: one that makes a start bound exact,
// bounds never above the fewest pushes on random small boards, and the
// exact cost of touching pairs and groups there.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "board/prepare.h"
#include "bound/bound.h"
#include "bound/conflicts.h"
#include "bound/groups.h"
#include "bound/internal.h"
#include "bound/patterns.h"
#include "bound/penalties.h"
#include "test_search_board.h"
#include "test_rooms.h"
#include "test_search_oracle.h"

using namespace soko;
using namespace soko_test;

namespace {

// Boxes on 2,4 2,5 and 3,4 below a closed alcove (1,4 1,5): the pair can
// only leave downwards with the man in the alcove, the box below can only
// go left with the man in its pocket (3,5), and then the pair is left
// with the alcove shut. No box is frozen and the matching is finite.
const std::vector<std::string> ALCOVE = {
    "##########",
    "####  ####",
    "#@  $$  .#",
    "#   $ ## #",
    "#.. ##   #",
    "##########",
};

void load_marked(const std::vector<std::string> &rows) {
    load(rows);
    mark_box_allowed();
    ASSERT_EQ(bound_prepare(), 0);
}

// The man's regions of the board with only the given boxes: whether the
// boxes can all reach targets from one of them.
bool some_region_solves(const std::vector<int> &boxes) {
    OracleBoard ob = oracle_from_board();
    ob.start.boxes = boxes;
    std::vector<bool> tried(GRID_SIZE, false);
    for (int s = 0; s < GRID_SIZE; ++s) {
        if (ob.wall[s] || tried[s] || std::count(boxes.begin(), boxes.end(), s)) continue;
        ob.start.man = s;
        std::vector<int> reach;
        oracle_region(ob, ob.start, &reach);
        for (int q : reach) tried[q] = true;
        if (oracle_pushes(ob, 200) >= 0) return true;
    }
    return false;
}

// Puts boxes on the squares alone (the board's own boxes taken off).
void place_only(const std::vector<int> &boxes) {
    for (int s = 0; s < GRID_SIZE; ++s) {
        if (board[s] == CELL_BOX) board[s] = CELL_FLOOR;
        if (board[s] == CELL_BOX_ON_TARGET) board[s] = CELL_TARGET;
    }
    for (int s : boxes) board[s] -= 2;
}

}  // namespace

TEST(Patterns, TripleThatOnlyAPatternShowsDead) {
    load_marked(ALCOVE);
    EXPECT_GE(bound_detail::pattern_triples, 1);
    const int a = square_index(2, 4), b = square_index(2, 5), c = square_index(3, 4);
    // The matching and the freeze test find nothing wrong; the search of
    // the three as a group, made for the start bound, finds them dead.
    bound_detail::boxes_from_board();
    const bound_detail::Matching m = bound_detail::level_matching(0);
    *m.table = bound_detail::plain_table();
    EXPECT_LT(bound_detail::solve_matching(m), BOUND_INFINITE);
    EXPECT_EQ(bound_of_board(), BOUND_INFINITE);
    EXPECT_EQ(bound_detail::group_deadlocks, 1);
    int32_t frozen[GRID_SIZE];
    int count;
    for (int s : {a, b, c}) EXPECT_EQ(freeze_test(s, frozen, &count), 0) << s;
    // Each of the three, as the box just pushed, completes the pattern.
    for (int s : {a, b, c}) EXPECT_TRUE(bound_detail::pattern_dead(s)) << s;
    // It is one: from no square of the man do these three boxes reach targets.
    EXPECT_FALSE(some_region_solves({a, b, c}));
    // Any two of them are no pattern.
    place_only({a, b});
    EXPECT_FALSE(bound_detail::pattern_dead(a));
    place_only({b, c});
    EXPECT_FALSE(bound_detail::pattern_dead(c));
}

TEST(Patterns, EveryPatternOfSmallBoardsIsDeadOnTheWholeBoard) {
    const std::vector<std::vector<std::string>> boards = {
        ALCOVE,
        {"#######", "#.    #", "# $$  #", "#  #  #", "#@ $ .#", "#.    #", "#######"},
        {"########", "#  #   #", "# $  $ #", "#. ## .#", "#  $ @ #", "#.     #", "########"},
        {"#########", "##     ##", "#  $ $  #", "# #. .# #", "#  $.   #", "## @   ##", "#########"},
    };
    for (const auto &rows : boards) {
        load_marked(rows);
        std::vector<int> squares;
        for (int s = 0; s < GRID_SIZE; ++s)
            if (board[s] != CELL_WALL && box_allowed[s] == 1) squares.push_back(s);
        int patterns = 0;
        // Every pair and every triple: where the pushed box (the last of
        // them) completes a pattern, no man's square solves them alone.
        for (size_t i = 0; i < squares.size(); ++i)
            for (size_t j = i + 1; j < squares.size(); ++j) {
                place_only({squares[i], squares[j]});
                if (bound_detail::pattern_dead(squares[j])) {
                    ++patterns;
                    EXPECT_FALSE(some_region_solves({squares[i], squares[j]})) << rows[2] << " " << squares[i];
                }
                for (size_t k = j + 1; k < squares.size(); ++k) {
                    place_only({squares[i], squares[j], squares[k]});
                    if (!bound_detail::pattern_dead(squares[k])) continue;
                    ++patterns;
                    EXPECT_FALSE(some_region_solves({squares[i], squares[j], squares[k]}))
                        << rows[2] << " " << squares[i] << " " << squares[j] << " " << squares[k];
                }
            }
        EXPECT_GT(patterns, 0) << rows[2];
    }
}

namespace {

// Boxes on 2,2 and 3,2 each one push from a target (1,2 and 4,2), but
// each push needs the man on the other box: one box must step aside and
// come back. The matching says 2, the pair's own search 4.
const std::vector<std::string> STEP_ASIDE = {
    "#######",
    "# .   #",
    "# $   #",
    "##$ ###",
    "#@.   #",
    "#######",
};

// The matching over the plain distances, without penalties.
int plain_matching() {
    bound_detail::boxes_from_board();
    const bound_detail::Matching m = bound_detail::level_matching(0);
    *m.table = bound_detail::plain_table();
    return bound_detail::solve_matching(m);
}

// The start bound of a board whose fewest pushes and plain matching are
// checked first.
int start_bound(const std::vector<std::string> &rows, int fewest, int plain) {
    load(rows);
    EXPECT_EQ(oracle_pushes(oracle_from_board(), 20), fewest);
    load_marked(rows);
    EXPECT_EQ(plain_matching(), plain);
    return bound_of_board();
}

}  // namespace

TEST(Penalties, PairSearchMakesTheStartBoundExact) {
    EXPECT_EQ(start_bound(STEP_ASIDE, 4, 2), 4);
    EXPECT_EQ(bound_detail::penalty_pairs, 1);
}

TEST(Penalties, BoundNeverExceedsTheFewestPushes) {
    // Small random rooms with two or three boxes: the start bound with
    // penalties is at most the fewest pushes the exhaustive search finds.
    std::mt19937 random(7);
    auto next = [&random]() { return static_cast<int>(random() % 65536); };
    int checked = 0, raised = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        const int rows_in = 4 + next() % 2, cols_in = 5 + next() % 3, boxes = 2 + next() % 2;
        const std::vector<std::string> rows = random_room(random, rows_in, cols_in, boxes, 0);
        if (rows.empty()) continue;
        load(rows);
        const int fewest = oracle_pushes(oracle_from_board(), 40);
        if (fewest < 0) continue;
        load_marked(rows);
        const int plain = plain_matching();
        const int bound = bound_of_board();
        ASSERT_LE(bound, fewest) << rows[1] << "|" << rows[2] << "|" << rows[3] << "|" << rows[4];
        raised += bound > plain;

        ++checked;
    }
    EXPECT_GT(checked, 200);
    EXPECT_GE(raised, 3);
}

namespace {

// The walls of a board with the man, and boxes and targets (none on one
// another), placed at random on its floor.
std::vector<std::string> placed_in(std::mt19937 &random, std::vector<std::string> rows, int boxes) {
    std::vector<std::pair<int, int>> floor;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] != '#') {
                rows[r][c] = ' ';
                floor.emplace_back(static_cast<int>(r), static_cast<int>(c));
            }
    std::shuffle(floor.begin(), floor.end(), random);
    if (floor.size() < static_cast<size_t>(2 * boxes + 1)) return {};
    rows[floor[0].first][floor[0].second] = '@';
    for (int k = 0; k < boxes; ++k) {
        rows[floor[1 + 2 * k].first][floor[1 + 2 * k].second] = '$';
        rows[floor[2 + 2 * k].first][floor[2 + 2 * k].second] = '.';
    }
    return rows;
}

}  // namespace

namespace {

// The man is shut in a pocket (4,6 and 4,5) that only the box on 4,5 opens.
// Pushed left onto its target it shuts him in again, against the box on
// 3,5 (on its target), which the box on 2,5 holds from above; that one goes
// two pushes left to 2,3 but only with the man out at 2,6. So the box on 4,5
// goes on to 4,3, the man walks round and pushes it back: 3 pushes for it,
// 2 for the top box, 5 in all, where the matching says 3. Each touching pair
// alone costs its matching (the lower pair is done with the man still shut
// in): only the three as a group show the 2 pushes more.
const std::vector<std::string> POCKET = {
    "########",
    "#      #",
    "#  . $ #",
    "#    *##",
    "#   .$@#",
    "########",
};

}  // namespace

TEST(Penalties, GroupSearchMakesTheStartBoundExact) {
    EXPECT_EQ(start_bound(POCKET, 5, 3), 5);
    EXPECT_EQ(bound_detail::penalty_pairs, 0);
    EXPECT_EQ(bound_detail::group_penalties, 1);
}

namespace {

// The box on 2,3 must go down past 3,3 to the bottom row, where the box on
// 4,2 stands beside its target 4,1: pushed there first, it needs the man
// on 4,3, which he reaches only through 2,3. So the lower box goes right to
// 4,5 (3 pushes) and the upper one down and left to 4,1 (4): 7 pushes,
// where the matching says 5 (1 and 4). The two boxes do not touch: only
// the pair found in the upper box's way shows the 2 pushes more.
const std::vector<std::string> IN_THE_WAY = {
    "#######",
    "#     #",
    "# @$ ##",
    "# # # #",
    "#.$  .#",
    "#######",
};

}  // namespace

TEST(Penalties, PatternInTheWayMakesTheStartBoundExact) {
    const uint64_t raises = bound_detail::pattern_raises;
    EXPECT_EQ(start_bound(IN_THE_WAY, 7, 5), 7);
    EXPECT_EQ(bound_detail::penalty_pairs, 0);
    EXPECT_EQ(bound_detail::group_penalties, 0);
    EXPECT_EQ(bound_detail::patterns_kept, 1);
    EXPECT_EQ(bound_detail::pattern_raises, raises + 1);
}

TEST(Penalties, GroupBoundsNeverExceedTheFewestPushes) {
    // Rooms with three or four boxes, some of them on targets: the start
    // bound with the penalties of pairs, groups and patterns, and with the
    // boxes frozen on targets as walls, is at most the fewest pushes; a
    // start the bound calls dead has no solution.
    // Then two or three boxes, none on a target, placed at random in the
    // walls of the boards above, where boxes often stand in one another's
    // way: their patterns too.
    std::mt19937 random(11);
    int checked = 0, raised = 0, dead = 0, frozen = 0, by_pattern = 0;
    for (int iter = 0; iter < 2000; ++iter) {
        const bool narrow = iter >= 1000;
        const int rows_in = 4 + static_cast<int>(random() % 2), cols_in = 5 + static_cast<int>(random() % 3);
        const int boxes = (narrow ? 2 : 3) + static_cast<int>(random() % 2);
        const std::vector<std::string> rows =
            narrow ? placed_in(random, iter % 3 == 0 ? IN_THE_WAY : iter % 3 == 1 ? POCKET : ALCOVE, boxes)
                   : random_room(random, rows_in, cols_in, boxes, 1);
        if (rows.empty()) continue;
        load(rows);
        const int fewest = oracle_pushes(oracle_from_board(), 30);
        load_marked(rows);
        const int plain = plain_matching();
        const uint64_t pattern_raises = bound_detail::pattern_raises;
        const int bound = bound_of_board();
        by_pattern += bound_detail::pattern_raises > pattern_raises;
        if (fewest < 0) {
            dead += bound >= BOUND_INFINITE && plain < BOUND_INFINITE;
            continue;
        }
        ASSERT_LE(bound, fewest) << joined(rows);
        const int with_frozen = bound_detail::start_frozen(bound);
        ASSERT_LE(with_frozen, fewest) << joined(rows);
        frozen += bound_detail::frozen_count > 0;
        raised += bound > plain;
        ++checked;
    }
    EXPECT_GT(checked, 60);
    EXPECT_GE(raised, 2);
    EXPECT_GE(dead, 3);
    EXPECT_GE(frozen, 8);
    EXPECT_GE(by_pattern, 2);
}

namespace {

// The fewest pushes that solve the board from any region of the man with
// its own boxes, -1 when none does within the limit.
int fewest_from_any_region(int limit) {
    OracleBoard ob = oracle_from_board();
    std::vector<bool> tried(GRID_SIZE, false);
    int best = -1;
    for (int s = 0; s < GRID_SIZE; ++s) {
        if (ob.wall[s] || tried[s] || std::count(ob.start.boxes.begin(), ob.start.boxes.end(), s)) continue;
        ob.start.man = s;
        std::vector<int> reach;
        oracle_region(ob, ob.start, &reach);
        for (int q : reach) tried[q] = true;
        const int fewest = oracle_pushes(ob, limit);
        if (fewest >= 0 && (best < 0 || fewest < best)) best = fewest;
    }
    return best;
}

// Whether the boxes of the rows are one group of touching boxes
// (diagonals included).
bool one_touching_group(const std::vector<std::string> &rows) {
    std::vector<std::pair<int, int>> boxes;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] == '$') boxes.emplace_back(static_cast<int>(r), static_cast<int>(c));
    std::vector<bool> joined(boxes.size(), false);
    joined[0] = true;
    for (size_t round = 0; round < boxes.size(); ++round)
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = 0; j < boxes.size(); ++j)
                if (joined[i] && std::abs(boxes[i].first - boxes[j].first) <= 1 &&
                    std::abs(boxes[i].second - boxes[j].second) <= 1)
                    joined[j] = true;
    return std::find(joined.begin(), joined.end(), false) == joined.end();
}

}  // namespace

TEST(Penalties, TouchingBoxesCostWhatTheyCostAloneAtTheStart) {
    // Two or three touching boxes, none on a target, in small random rooms:
    // the pair's or group's search finds exactly what they cost beyond the
    // matching from the man's best region, so the start bound is the fewest
    // pushes from there. The searches follow the man's regions over many
    // positions reached by pushes.
    std::mt19937 random(23);
    int checked[4] = {0, 0, 0, 0}, raised = 0;
    for (int iter = 0; iter < 8000; ++iter) {
        const int boxes = 2 + iter % 2;
        const std::vector<std::string> rows = random_room(random, 4, boxes == 2 ? 6 : 5, boxes, 0);
        if (rows.empty() || !one_touching_group(rows)) continue;
        load(rows);
        const int fewest = fewest_from_any_region(40);
        if (fewest < 0) continue;
        load_marked(rows);
        const int plain = plain_matching();
        ASSERT_EQ(bound_of_board(), fewest) << joined(rows);
        raised += fewest > plain;
        ++checked[boxes];
    }
    EXPECT_GT(checked[2], 150);
    EXPECT_GT(checked[3], 60);
    EXPECT_GT(raised, 15);
}
