// Whole iterations: solutions found by deepening are legal, solve the board
// and are optimal; the push search's counters match a plain rendering of the
// push search on the same boards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hash/tt.h"
#include "run/run.h"
#include "search/internal.h"
#include "test_search_board.h"
#include "test_search_oracle.h"

using namespace soko;
using namespace soko_test;

namespace {

// A board where the fewest pushes and the fewest moves differ: one push
// after a walk of eight round the back, or three pushes and four steps.
const std::vector<std::string> DETOUR = {
    "########",
    "##  ####",
    "##   ###",
    "##.$  ##",
    "###@# ##",
    "### # ##",
    "###   ##",
    "########",
};

// Two equally short solutions: the box pushed right from the left side or
// left from the right side; the left side is reached first.
const std::vector<std::string> TWO_WAYS = {
    "#####",
    "#.$.#",
    "# @ #",
    "#####",
};

// Each board must need at least one push and be solvable within 60 pushes, 80 moves and the 40
// iterations of deepen(), or the tests below fail. rows[1] serves as the label in failure
// messages.
const std::vector<std::vector<std::string>> SMALL_BOARDS = {
    DETOUR,
    TWO_WAYS,
    {"####", "# .#", "#  ###", "#*@  #", "#  $ #", "#  ###", "####"},
    {"######", "#    #", "# #@ #", "# $* #", "# .* #", "#    #", "######"},
    {"#######", "###  ####", "#     $ #", "# #  #$ #", "# . .#@ #", "#########"},
    {"########", "#      #", "# .**$@#", "#      #", "#####  #", "########"},
    {"#######", "#     #", "# $ $ #", "#. @ .#", "#######"},
    {"#######", "#.$@$.#", "#######"},
    {"#####", "#@  #", "### #", "#.$ #", "#####"},
};

struct Played {
    std::string text;
    Replay result;
};

// replay() is given only the text, so it has to follow the solve before another board is loaded.
Played play_pushes(const std::vector<std::string> &rows) {
    load(rows);
    Played p;
    p.text = solve_pushes(60);
    p.result = replay(p.text);
    return p;
}

Played play_moves(const std::vector<std::string> &rows) {
    load(rows);
    Played p;
    p.text = solve_moves(80);
    p.result = replay(p.text);
    return p;
}

}  // namespace

// The push solution takes 9 moves with 1 push; the move solution takes 7 moves with 3 pushes. A
// search that minimised the wrong quantity would give the other text.
TEST(SearchSolve, PushAndMoveOptimaDifferOnTheDetourBoard) {
    Played pushes = play_pushes(DETOUR);
    EXPECT_EQ(pushes.text, "ddrruuulL");
    EXPECT_TRUE(pushes.result.solved);
    Played moves = play_moves(DETOUR);
    EXPECT_EQ(moves.text, "UruLulD");
    EXPECT_TRUE(moves.result.solved);
}

// The mirrored "ruL" is just as short, so these texts pin the search order. A change to the
// generation order can break this test while solutions stay optimal.
TEST(SearchSolve, TieBreakTakesTheFirstInSearchOrder) {
    EXPECT_EQ(play_pushes(TWO_WAYS).text, "luR");
    EXPECT_EQ(play_moves(TWO_WAYS).text, "luR");
}

TEST(SearchSolve, SolutionsAreLegalSolvedAndOptimal) {
    for (const auto &rows : SMALL_BOARDS) {
        load(rows);
        const OracleBoard ob = oracle_from_board();
        // The oracle limits equal those in play_pushes() and play_moves(), so both sides search
        // equally far.
        const int fewest_pushes = oracle_pushes(ob, 60);
        const int fewest_moves = oracle_moves(ob, 80);
        ASSERT_GT(fewest_pushes, 0) << rows[1];
        ASSERT_GT(fewest_moves, 0) << rows[1];

        const Played pushes = play_pushes(rows);
        EXPECT_TRUE(pushes.result.legal) << pushes.text;
        EXPECT_TRUE(pushes.result.solved) << pushes.text;
        EXPECT_EQ(pushes.result.pushes, fewest_pushes) << pushes.text;

        const Played moves = play_moves(rows);
        EXPECT_TRUE(moves.result.legal) << moves.text;
        EXPECT_TRUE(moves.result.solved) << moves.text;
        EXPECT_EQ(moves.result.moves, fewest_moves) << moves.text;
        // Each optimum is a lower bound for the other search: on DETOUR the move solution has 3
        // pushes against 1, and the push solution 9 moves against 7.
        EXPECT_GE(moves.result.pushes, fewest_pushes);
        EXPECT_GE(pushes.result.moves, fewest_moves);
    }
}

// The push search as plainly as it can be put: generate, look up, push,
// search one deeper, undo; walks written while a success unwinds.
namespace {

// Indexed by direction code, in the same order as the letters "URDL" used below.
constexpr int PLAIN_STEP[4] = {STEP_UP, STEP_RIGHT, STEP_DOWN, STEP_LEFT};

// Tries up to remaining + 1 pushes. On success it returns 1 with the board, key and count
// restored, the text written back to front, and the man on the square from which the first push is
// made. On failure it returns 0 with the same things restored, but the man may stand elsewhere.
int plain_search_pushes(int remaining) {
    std::vector<PushCode> list(push_list_size);
    const int count = gen_pushes(list.data());
    // hash_key covers the boxes alone; the man enters through his normalised square, so all his
    // squares in one region share a key. gen_pushes() has to run first because it sets norm_row
    // and norm_col.
    const uint64_t key = hash_key ^ man_keys[square_index(norm_row, norm_col)];
    // Counted before the lookup, so a position that is cut off is still a node.
    ++nodes_searched;
    if (tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
        ++hash_cutoffs;
        return 0;
    }
    const uint64_t saved_key = hash_key;
    const int32_t saved_on_target = boxes_on_target;
    for (int i = 0; i < count; ++i) {
        // The code without its two direction bits is the square index. The box at (2,4) pushed
        // right has b = 2 * 128 + 4 = 260 and d = 1, so dest is 261.
        const int b = list[i] >> 2, d = list[i] & 3, dest = b + PLAIN_STEP[d];
        const int32_t b_code = board[b], dest_code = board[dest];
        bool success = false;
        if (remaining <= 0) {
            // On the last ply a push counts only if it brings the single missing box onto a
            // target. Others are skipped before anything is changed, so nothing needs undoing.
            if (boxes_on_target != box_count_less_one || b_code != CELL_BOX ||
                dest_code != CELL_TARGET)
                continue;
            board[b] = CELL_FLOOR;
            board[dest] = CELL_BOX_ON_TARGET;
            man_row = b / GRID_DIM;
            man_col = b % GRID_DIM;
            success = true;
        } else {
            hash_key ^= box_keys[b] ^ box_keys[dest];
            man_row = b / GRID_DIM;
            man_col = b % GRID_DIM;
            // A square's code is 2 higher without its box than with it, on floor and on target
            // alike, so adding and subtracting 2 moves the box and keeps the targets in place.
            board[b] += 2;
            board[dest] -= 2;
            // Only a change between floor and target alters the count; a push from target to
            // target leaves it alone.
            if (dest_code == CELL_TARGET && b_code == CELL_BOX) ++boxes_on_target;
            if (dest_code == CELL_FLOOR && b_code == CELL_BOX_ON_TARGET) --boxes_on_target;
            // A solved position ends the search here, before the recursive call, so it is never
            // counted as a node or looked up.
            success = (dest_code == CELL_TARGET && b_code == CELL_BOX &&
                       boxes_on_target >= box_count) ||
                      plain_search_pushes(remaining - 1);
        }
        if (success) {
            boxes_on_target = saved_on_target;
            hash_key = saved_key;
            // The man now stands where the next push starts, or on b if this was the last push.
            // This push left him on b, so a walk is written only when the two squares differ.
            const int t_row = man_row, t_col = man_col;
            if (t_row != b / GRID_DIM || t_col != b % GRID_DIM) {
                man_row = norm_row = b / GRID_DIM;
                man_col = norm_col = b % GRID_DIM;
                // The walk comes after this push, so it is traced while the box is still on dest.
                // Undoing the push first would trace it on the wrong board.
                normalise_man(board, last_row, last_col, &norm_row, &norm_col);
                trace_walk(t_row, t_col);
            }
            board[b] -= 2;
            board[dest] = dest_code;
            // Stored after the walk, and so in front of it, because the text is filled backwards.
            solution[solution_pos--] = "URDL"[d];
            // The caller compares this square with its own b to decide whether a walk is needed.
            man_row = (b - PLAIN_STEP[d]) / GRID_DIM;
            man_col = (b - PLAIN_STEP[d]) % GRID_DIM;
            return 1;
        }
        board[b] = b_code;
        board[dest] = dest_code;
        hash_key = saved_key;
        boxes_on_target = saved_on_target;
    }
    return 0;
}

// Runs iterations d = 0, 1, ... and keeps one record for each, stopping after the first success or
// at limit. Iteration d allows d + 1 pushes.
std::vector<IterationRecord> deepen(const std::vector<std::string> &rows, bool plain, int limit) {
    load(rows);
    const int start_row = man_row, start_col = man_col;
    const auto before = board_copy();
    solution[solution_size - 1] = 0;
    solution_pos = solution_size - 2;
    std::vector<IterationRecord> out;
    for (int d = 0; d < limit; ++d) {
        depth = d;
        man_row = start_row;
        man_col = start_col;
        const int found = plain ? plain_search_pushes(d) : search_pushes(d);
        // The man's square is recorded only after a success; after a failure it is not part of the
        // comparison.
        out.push_back(record_iteration(found, std::string(solution + solution_pos + 1),
                                       found ? square_index(man_row, man_col) : 0));
        EXPECT_EQ(board_copy(), before);
        if (found) break;
    }
    depth = 0;
    return out;
}

}  // namespace

// The sizes are compared first, since a differing size means the two searches succeeded at
// different depths. The last check makes sure a solution was reached and not just the limit.
TEST(SearchSolve, CountersMatchThePlainPushSearch) {
    for (const auto &rows : SMALL_BOARDS) {
        const auto fast = deepen(rows, false, 40);
        const auto plain = deepen(rows, true, 40);
        ASSERT_EQ(fast.size(), plain.size()) << rows[1];
        for (size_t i = 0; i < fast.size(); ++i) EXPECT_TRUE(fast[i] == plain[i]) << rows[1] << " " << i;
        EXPECT_EQ(fast.back().found, 1) << rows[1];
    }
}

TEST(SearchSolve, ChangedWallsWithTheSameBoxesAreSearchedAfresh) {
    // The same boxes and man; the second board lacks a short cut.
    const std::vector<std::string> open = {
        "########", "#      #", "# $  $ #", "#  @   #", "#.    .#", "########",
    };
    const std::vector<std::string> walled = {
        "########", "#      #", "# $##$ #", "#  @   #", "#.    .#", "########",
    };
    // The open board has to be searched first, so that whatever the search keeps from it is there
    // when the walled board is loaded.
    const auto first = deepen(open, false, 30);
    const auto fast = deepen(walled, false, 30);
    const auto plain = deepen(walled, true, 30);
    ASSERT_EQ(fast.size(), plain.size());
    for (size_t i = 0; i < fast.size(); ++i) EXPECT_TRUE(fast[i] == plain[i]) << i;
    EXPECT_EQ(first.back().found, 1);
}

TEST(SearchSolve, SmallMemoThatGrowsAndOverflowsGivesTheSameCounters) {
    // A memo of 4 lines that doubles in mid-search and then fills up: records
    // move, and lines refuse new ones.
    search_detail::set_memo_limits(2, 3);
    for (const auto &rows : SMALL_BOARDS) {
        const auto fast = deepen(rows, false, 40);
        const auto plain = deepen(rows, true, 40);
        ASSERT_EQ(fast.size(), plain.size()) << rows[1];
        for (size_t i = 0; i < fast.size(); ++i) EXPECT_TRUE(fast[i] == plain[i]) << rows[1] << " " << i;
    }
}

TEST(SearchSolve, LargeRoomWithWideMemoEntriesAndNoAreaBitsGivesTheSameCounters) {
    // 12 x 13 open floor: 156 squares, too many for one-halfword memo
    // entries and for area bits, so records keep push codes and children
    // come from breadth-first searches.
    std::vector<std::string> rows(15, std::string(15, '#'));
    for (int r = 1; r <= 12; ++r)
        for (int c = 1; c <= 13; ++c) rows[r][c] = ' ';
    rows[4][4] = '$';
    rows[6][8] = '$';
    rows[9][5] = '$';
    rows[2][11] = '.';
    rows[11][2] = '.';
    rows[11][12] = '.';
    rows[7][7] = '@';
    // The boxes are much further than four pushes from the targets, so all four iterations run to
    // the end and are compared.
    const auto fast = deepen(rows, false, 4);
    EXPECT_FALSE(search_detail::area_bits_usable);
    EXPECT_EQ(search_detail::memo_entry_halves, 2);
    const auto plain = deepen(rows, true, 4);
    ASSERT_EQ(fast.size(), plain.size());
    for (size_t i = 0; i < fast.size(); ++i) EXPECT_TRUE(fast[i] == plain[i]) << i;
    EXPECT_GT(fast.back().nodes, 1000u);
}

TEST(SearchSolve, MoreThan64BoxesEachPushableFourWays) {
    // 81 boxes on every other square of an open room: 324 pushes, more than
    // PUSH_LIST_SIZE.
    std::vector<std::string> rows(21, std::string(21, '#'));
    for (int r = 1; r <= 19; ++r)
        for (int c = 1; c <= 19; ++c) rows[r][c] = (r % 2 == 0 && c % 2 == 0) ? '$' : ' ';
    rows[1][1] = '@';
    rows[19][19] = '.';
    load(rows);
    EXPECT_EQ(push_list_size, 324);
    std::vector<PushCode> list(push_list_size);
    EXPECT_EQ(gen_pushes(list.data()), 324);
    // One target cannot hold 81 boxes, so this board is never solved and only the counters matter.
    // The second iteration visits the root and its 324 children, 325 nodes, which is why more than
    // 324 are expected below.
    const auto fast = deepen(rows, false, 2);
    const auto plain = deepen(rows, true, 2);
    ASSERT_EQ(fast.size(), plain.size());
    for (size_t i = 0; i < fast.size(); ++i) EXPECT_TRUE(fast[i] == plain[i]) << i;
    EXPECT_GT(fast.back().nodes, 324u);
}
