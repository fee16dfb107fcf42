// The lower bound and the searches pruned with it: push distances and
// matchings worked out by hand, dead positions that only the matching or
// the freeze test sees, the deepening by the smallest cut bound, and the
// same optima as the plain searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/prepare.h"
#include "board/reader.h"
#include "hash/tt.h"
#include "run/run.h"
#include "bound/bound.h"
#include "bound/corral_dead.h"
#include "bound/internal.h"
#include "bound/fringe.h"
#include "bound/parallel.h"
#include "bound/perimeter.h"
#include "bound/tunnels.h"
#include "search/internal.h"
#include "test_rooms.h"
#include "test_search_board.h"
#include "test_search_oracle.h"

using namespace soko;
using namespace soko_test;

namespace {

// The bound of a board set up from text, prepared for the mode.
int push_bound_of(const std::vector<std::string> &rows) {
    load(rows);
    EXPECT_EQ(bound_prepare(), 0);
    return bound_of_board();
}

int move_bound_of(const std::vector<std::string> &rows) {
    load(rows);
    EXPECT_EQ(bound_prepare(), 0);
    return bound_moves_of_board();
}

struct BoundedRun {
    std::string text;        // with the walk from the start in front
    std::vector<int> limits;  // of the iterations run
    bool unsolvable = false;
};

// The deepening of the driver with -a, from the board as loaded.
BoundedRun run_bounded(bool moves, int max_iterations = 200) {
    BoundedRun out;
    pushes_mode = moves ? 0 : 1;
    pulls_mode = 0;
    bound_mode = 1;
    depth = 0;
    bound_cutoffs = 0;
    EXPECT_EQ(bound_start(), 0);
    if (bound_first_depth() != 0) {
        out.unsolvable = true;
        return out;
    }
    const int start_row = man_row, start_col = man_col;
    const std::vector<int32_t> before = board_copy();
    const uint64_t key_before = hash_key;
    const int32_t on_target_before = boxes_on_target;
    for (int i = 0; i < max_iterations; ++i) {
        EXPECT_EQ(reserve_search_room(depth, moves ? 0 : 1), 0);
        if (!moves) {
            solution[solution_size - 1] = 0;
            solution_pos = solution_size - 2;
        }
        out.limits.push_back(depth + 1);
        const uint32_t used = entries_used;
        const uint64_t reused = entries_reused;
        man_row = start_row;
        man_col = start_col;
        int found;
        if (!moves) {
            found = search_bounded_pushes(depth);
        } else {
            ++nodes_searched;
            const uint64_t key = hash_key ^ man_keys[square_index(man_row, man_col)];
            tt_visit(depth, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
            std::memset(solution, 0xFF, static_cast<size_t>(depth) + 1);
            found = search_bounded_moves(depth);
        }
        if (found) {
            if (!moves) {
                // The search leaves the start on the board, the man on the
                // square of the first push.
                EXPECT_EQ(board_copy(), before);
                EXPECT_EQ(hash_key, key_before);
                EXPECT_EQ(boxes_on_target, on_target_before);
                const int first_row_ = man_row, first_col_ = man_col;
                man_row = norm_row = start_row;
                man_col = norm_col = start_col;
                normalise_man(board, last_row, last_col, &norm_row, &norm_col);
                trace_walk(first_row_, first_col_);
                out.text = std::string(solution + solution_pos + 1);
            } else {
                for (int j = depth; j >= 0 && static_cast<unsigned char>(solution[j]) != 0xFF; --j)
                    out.text += move_letters[static_cast<int>(solution[j])];
                std::memcpy(board, before.data(), sizeof board);
                hash_key = key_before;
                boxes_on_target = on_target_before;
            }
            break;
        }
        EXPECT_EQ(board_copy(), before);
        EXPECT_EQ(hash_key, key_before);
        EXPECT_EQ(boxes_on_target, on_target_before);
        if (bound_next_depth(entries_used == used && entries_reused == reused) != 0) {
            out.unsolvable = true;
            break;
        }
    }
    man_row = start_row;
    man_col = start_col;
    return out;
}

// The same, its progress lines kept off the test's output.
BoundedRun run_bounded_quietly(bool moves) {
    testing::internal::CaptureStdout();
    const BoundedRun run = run_bounded(moves);
    testing::internal::GetCapturedStdout();
    return run;
}

// A board read from a level file and prepared as the start-up does.
void load_level(const std::string &path, long number) {
    std::memset(board, 0, sizeof board);
    std::memset(box_allowed, 0, sizeof box_allowed);
    std::memset(man_dist, 0, sizeof man_dist);
    ASSERT_EQ(read_board(path.c_str(), number), 0);
    floor_count -= prune_unreachable(0);
    shift_board(0);
    box_count_less_one = box_count - 1;
    mark_box_allowed();
    ready_search();
}

// The box of the freeze boards: one box pushed up from row 4 into the
// middle of row 3, between two others, under a wall, with a wall below
// the left one.
const std::vector<std::string> FREEZE_BEFORE = {
    "#######",
    "#@..  #",
    "#  #  #",
    "# $ $ #",
    "# #$  #",
    "#    .#",
    "#######",
};
const std::vector<std::string> FREEZE_AFTER = {
    "#######",
    "#@..  #",
    "#  #  #",
    "# $$$ #",
    "# #   #",
    "#    .#",
    "#######",
};

}  // namespace

TEST(Bound, ValuesWorkedOutByHand) {
    struct Case {
        std::vector<std::string> rows;
        int pushes;
        int moves;
    } cases[] = {
        // Two pushes to the right, the man already behind the box.
        {{"######", "#@$ .#", "######"}, 2, 2},
        // Corridor: the left box is 1 from the left target and 4 from the
        // right one, the right box 2 and 3. Each box's nearest target gives
        // 1 + 2, but both cannot take the left one: 1 + 3. The man stands
        // next to a box.
        {{"########", "#.$$@ .#", "########"}, 4, 4},
        // Open room: two pushes; the man is two squares from the box, so
        // at least one step before the first push.
        {{"#######", "#@    #", "# $ . #", "#     #", "#######"}, 2, 3},
        // The target is right above the box, but the wall below it keeps
        // the man from pushing up: left, up, right. The man is 4 squares
        // from the box in Manhattan distance.
        {{"######", "#  . #", "#  $ #", "#  # #", "#@   #", "######"}, 3, 6},
        // A box on its target costs nothing; the other needs one push.
        {{"######", "#@$.*#", "######"}, 1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(push_bound_of(c.rows), c.pushes) << c.rows[1];
        EXPECT_EQ(move_bound_of(c.rows), c.moves) << c.rows[1];
    }
}

TEST(Bound, DistancesNeedTheManBehindTheBox) {
    // The box can go right into the bend, but the man can never get above
    // it there to push it down, although he can walk to the target.
    const std::vector<std::string> bend = {"#####", "#@$ #", "### #", "###.#", "#####"};
    EXPECT_EQ(push_bound_of(bend), BOUND_INFINITE);
    EXPECT_EQ(bound_distance(square_index(1, 2), 0), NO_DISTANCE);
    EXPECT_EQ(bound_distance(square_index(2, 3), 0), 1);
    EXPECT_EQ(bound_distance(square_index(3, 3), 0), 0);
    // A box where no box may stand never gets a distance.
    push_bound_of({"#######", "#@x$ .#", "#######"});
    EXPECT_EQ(bound_distance(square_index(1, 2), 0), NO_DISTANCE);
    EXPECT_EQ(bound_distance(square_index(1, 3), 0), 2);
}

TEST(Bound, OnlyTheMatchingSeesTwoBoxesForOneTarget) {
    // The target in the top-left pocket can take no box: it is entered only
    // from below, and the man cannot get under a box there. Each box alone
    // can reach the other target.
    const std::vector<std::string> rows = {
        "#######",
        "#.#   #",
        "#  $  #",
        "##@$ .#",
        "#######",
    };
    EXPECT_EQ(push_bound_of(rows), BOUND_INFINITE);
    ASSERT_EQ(bound_target_count(), 2);
    const int upper = square_index(2, 3), lower = square_index(3, 3);
    EXPECT_EQ(bound_distance(upper, 0), NO_DISTANCE);
    EXPECT_EQ(bound_distance(lower, 0), NO_DISTANCE);
    EXPECT_EQ(bound_distance(upper, 1), 3);  // down, right, right
    EXPECT_EQ(bound_distance(lower, 1), 2);
    // Nothing else sees it: both boxes may stand where they are, and the
    // locked block rule refuses none of the pushes.
    EXPECT_EQ(box_allowed[upper], 1);
    EXPECT_EQ(box_allowed[lower], 1);
    PushCode list[PUSH_LIST_SIZE];
    EXPECT_GT(gen_pushes(list), 0);
    EXPECT_EQ(locked_block_cutoffs, 0u);
    const BoundedRun run = run_bounded(false);
    EXPECT_TRUE(run.unsolvable);
    EXPECT_TRUE(run.limits.empty());
}

TEST(Bound, FreezeThatTheLockedBlockRuleMisses) {
    load(FREEZE_BEFORE);
    // The push up into the middle forms no 2 x 2 block and no pair held by
    // walls on their own sides.
    EXPECT_EQ(locked_block_test(3, 3, DIR_UP), 0);
    set_board(FREEZE_AFTER);
    // The left box cannot go up or down (wall below) nor sideways (the
    // middle box); the middle one cannot go up or down (wall above) nor
    // sideways (the left box): both are frozen off target.
    EXPECT_EQ(freeze_dead(square_index(3, 3)), 1);
    EXPECT_EQ(freeze_dead(square_index(3, 4)), 0);  // free to go up or down
    // Frozen on targets is no deadlock.
    std::vector<std::string> on_targets = FREEZE_AFTER;
    on_targets[1] = "#@    #";
    on_targets[3] = "# **$ #";
    set_board(on_targets);
    EXPECT_EQ(freeze_dead(square_index(3, 3)), 0);
    // Same optimum as the plain search and the oracle, with the push cut.
    load(FREEZE_BEFORE);
    const int pushes = oracle_pushes(oracle_from_board(), 40);
    ASSERT_GT(pushes, 0);
    load(FREEZE_BEFORE);
    const BoundedRun run = run_bounded(false);
    const Replay played = replay(run.text);
    EXPECT_TRUE(played.solved);
    EXPECT_EQ(played.pushes, pushes);
    EXPECT_GT(bound_cutoffs, 0u);
}

TEST(Bound, ExactBoundSolvesInOneIteration) {
    load({"#######", "#@    #", "# $ . #", "#     #", "#######"});
    const BoundedRun pushes = run_bounded(false);
    EXPECT_EQ(pushes.limits, std::vector<int>({2}));
    EXPECT_EQ(pushes.text, "dRR");
    load({"#######", "#@    #", "# $ . #", "#     #", "#######"});
    const BoundedRun moves = run_bounded(true);
    EXPECT_EQ(moves.limits, std::vector<int>({3}));
    EXPECT_EQ(moves.text, "dRR");
}

TEST(Bound, LimitsJumpToTheSmallestCutBound) {
    // The only push takes the box away from the target: bound 2 at the
    // start, 3 after the push with 1 made, so the second limit is 4; that
    // iteration cuts nothing, and the board cannot be solved. The corral
    // search would see at once that the box never comes back: it is off.
    load({"#######", "#.@$ x#", "#######"});
    bound_detail::corral_search = false;
    const BoundedRun run = run_bounded(false);
    bound_detail::corral_search = true;
    EXPECT_TRUE(run.unsolvable);
    EXPECT_EQ(run.limits, std::vector<int>({2, 4}));
    EXPECT_EQ(bound_cutoffs, 1u);
}

TEST(Bound, UnsolvableBoardWithRoundTripsEnds) {
    // The two boxes on the bottom row hold each other against the wall; the
    // third can be pushed about the room for ever. Once an iteration finds
    // nothing new, the next asks the table about what it cuts, and ends.
    load({
        "#########",
        "#@      #",
        "#   $  .#",
        "#       #",
        "#. $$  .#",
        "#########",
    });
    const BoundedRun run = run_bounded(false, 100);
    EXPECT_TRUE(run.unsolvable);
    EXPECT_LT(run.limits.size(), 100u);
}

TEST(Bound, SameOptimaAsThePlainSearchesAndTheOracle) {
    const std::vector<std::vector<std::string>> boards = {
        {"########", "##  ####", "##   ###", "##.$  ##", "###@# ##", "### # ##", "###   ##", "########"},
        {"#####", "#.$.#", "# @ #", "#####"},
        {"####", "# .#", "#  ###", "#*@  #", "#  $ #", "#  ###", "####"},
        {"######", "#    #", "# #@ #", "# $* #", "# .* #", "#    #", "######"},
        {"#######", "###  ####", "#     $ #", "# #  #$ #", "# . .#@ #", "#########"},
        {"########", "#      #", "# .**$@#", "#      #", "#####  #", "########"},
        {"#######", "#     #", "# $ $ #", "#. @ .#", "#######"},
        {"#####", "#@  #", "### #", "#.$ #", "#####"},
        {"######", "#  . #", "#  $ #", "#  # #", "#@   #", "######"},
        FREEZE_BEFORE,
    };
    for (const auto &rows : boards) {
        load(rows);
        const OracleBoard ob = oracle_from_board();
        const int fewest_pushes = oracle_pushes(ob, 60);
        const int fewest_moves = oracle_moves(ob, 100);
        ASSERT_GT(fewest_pushes, 0) << rows[1];
        load(rows);
        const std::string plain_pushes = solve_pushes(60);
        load(rows);
        const std::string plain_moves = solve_moves(100);
        load(rows);
        const BoundedRun pushes = run_bounded(false);
        load(rows);
        const BoundedRun moves = run_bounded(true);

        load(rows);
        const Replay p = replay(pushes.text);
        EXPECT_TRUE(p.solved) << pushes.text;
        EXPECT_EQ(p.pushes, fewest_pushes) << pushes.text;
        load(rows);
        EXPECT_EQ(replay(plain_pushes).pushes, fewest_pushes) << plain_pushes;
        load(rows);
        const Replay m = replay(moves.text);
        EXPECT_TRUE(m.solved) << moves.text;
        EXPECT_EQ(m.moves, fewest_moves) << moves.text;
        EXPECT_EQ(moves.text, plain_moves);
    }
}

TEST(Bound, MicrobanOptima) {
    // Fewest pushes and fewest moves of a sample of Microban boards, from
    // the table of optimal solutions published for the collection.
    struct Case {
        long board;
        int pushes;
        int moves;  // 0: not checked here
    } cases[] = {
        {1, 8, 33},    {3, 13, 41},  {6, 29, 0},   {10, 21, 0},  {13, 21, 52},
        {29, 22, 0},   {47, 22, 83}, {62, 30, 64}, {65, 41, 0},  {91, 14, 45},
        {107, 10, 38}, {119, 18, 0}, {129, 22, 0}, {149, 35, 0},
        // Positions met again from another parent with fewer moves, whose
        // boxes it numbers otherwise.
        {26, 10, 41},  {70, 26, 78},
    };
    const std::string levels = std::string(FIXTURE_DIR) + "/microban_sample.levels";
    for (const Case &c : cases) {
        load_level(levels, c.board);
        const BoundedRun pushes = run_bounded(false);
        load_level(levels, c.board);
        Replay played = replay(pushes.text);
        EXPECT_TRUE(played.solved) << c.board;
        EXPECT_EQ(played.pushes, c.pushes) << c.board;
        if (c.moves == 0) continue;
        load_level(levels, c.board);
        const BoundedRun moves = run_bounded(true);
        load_level(levels, c.board);
        played = replay(moves.text);
        EXPECT_TRUE(played.solved) << c.board;
        EXPECT_EQ(played.moves, c.moves) << c.board;
    }
}

namespace {

// The pushes listed for the board as loaded, plain and cut down by corrals.
std::vector<PushCode> pushes_listed(bool corral) {
    std::vector<PushCode> list(static_cast<size_t>(push_list_size));
    uint32_t refused = 0;
    search_detail::marks_from_board();
    bound_detail::boxes_from_board();
    const int count = corral ? bound_detail::corral_pushes(list.data(), &refused)
                             : search_detail::collect_pushes(list.data(), &refused);
    list.resize(static_cast<size_t>(count));
    return list;
}

// The pruned push search solves the board of rows in the oracle's fewest
// pushes, with a solution that replays.
void expect_oracle_optimum(const std::vector<std::string> &rows) {
    load(rows);
    const int fewest = oracle_pushes(oracle_from_board(), 40);
    load(rows);
    const BoundedRun run = run_bounded(false);
    load(rows);
    const Replay played = replay(run.text);
    EXPECT_TRUE(played.solved);
    EXPECT_EQ(played.pushes, fewest);
}

}  // namespace

TEST(Corral, OnlyPushesIntoAQualifyingCorralAreListed) {
    // The box in the gap fences off the right room with both targets: it
    // can only go right (walls above and below, the room behind), and the
    // man can get behind it. So the free box on the left waits.
    const std::vector<std::string> rows = {
        "#########",
        "#@  #   #",
        "# $ $ . #",
        "#   #  .#",
        "#########",
    };
    load(rows);
    EXPECT_GT(pushes_listed(false).size(), 1u);
    EXPECT_EQ(pushes_listed(true), std::vector<PushCode>({make_push_code(2, 4, DIR_RIGHT)}));
    expect_oracle_optimum(rows);
}

TEST(Corral, FencePushesThatMayOpenLaterKeepEveryPush) {
    // The fence box could go up once the box below it moves away and the
    // man can stand there, so the corral does not qualify.
    load({
        "#########",
        "#@  .#  #",
        "# $ $ . #",
        "#   $#  #",
        "#   #  .#",
        "#########",
    });
    EXPECT_EQ(pushes_listed(true), pushes_listed(false));
    // A corral that is done (its fence box on target, no empty target
    // inside) is no reason to push into it.
    load({
        "#########",
        "#@  #   #",
        "# $ *   #",
        "#.  #   #",
        "#########",
    });
    EXPECT_EQ(pushes_listed(true), pushes_listed(false));
}

TEST(Corral, CorralsThatFailAloneQualifyJoined) {
    // The box on the target between the two rooms on the right can only be
    // pushed from one room into the other, so neither room qualifies alone;
    // joined they do, and only the pushes into them are listed.
    const std::vector<std::string> rows = {
        "#########",
        "#@  #   #",
        "#   $  .#",
        "# $ ##*##",
        "#   $  .#",
        "# . #   #",
        "#########",
    };
    load(rows);
    ASSERT_EQ(bound_prepare(), 0);
    const std::vector<PushCode> all = pushes_listed(false);
    std::vector<PushCode> into;
    for (PushCode p : all)
        if (p == make_push_code(2, 4, DIR_RIGHT) || p == make_push_code(4, 4, DIR_RIGHT)) into.push_back(p);
    ASSERT_EQ(into.size(), 2u);
    EXPECT_EQ(all.size(), 6u);
    EXPECT_EQ(pushes_listed(true), into);
    bound_detail::corral_join = false;
    EXPECT_EQ(pushes_listed(true), all);
    bound_detail::corral_join = true;
    expect_oracle_optimum(rows);
}

TEST(Corral, EveryCutListKeepsAFirstPushOfAShortestSolution) {
    // Random small rooms after random pushes: wherever the corrals cut the
    // list (the first 40 such positions, and every one where joined corrals
    // cut more than corrals alone), one of the pushes kept leads to a
    // solution as short as the shortest from the position, and a position
    // left without pushes has none.
    std::mt19937 random(11);
    int cut = 0, joined_cut = 0;
    for (int iter = 0; iter < 400; ++iter) {
        const int rows_in = 4 + static_cast<int>(random() % 2), cols_in = 5 + static_cast<int>(random() % 3);
        const int boxes = 4;
        const std::vector<std::string> rows = random_room(random, rows_in, cols_in, boxes, 1);
        if (rows.empty()) continue;
        load(rows);
        ASSERT_EQ(bound_prepare(), 0);
        uint32_t seed = static_cast<uint32_t>(iter);
        for (int step = 0; step < 10; ++step) {
            const std::vector<PushCode> all = pushes_listed(false);
            if (all.empty()) break;
            const std::vector<PushCode> kept = pushes_listed(true);
            bound_detail::corral_join = false;
            const bool joined_cuts = pushes_listed(true).size() > kept.size();
            bound_detail::corral_join = true;
            if (kept.size() < all.size() && (joined_cuts || cut < 40)) {
                ++cut;
                joined_cut += joined_cuts;
                const OracleBoard ob = oracle_from_board();
                const int fewest = oracle_pushes(ob, 40);
                if (kept.empty()) {
                    EXPECT_LT(fewest, 0) << joined(rows);
                } else if (fewest >= 0) {
                    int best = -1;
                    for (PushCode p : kept) {
                        OracleBoard child = ob;
                        const int box = p >> 2;
                        std::replace(child.start.boxes.begin(), child.start.boxes.end(), box,
                                     box + search_detail::DIR_STEP[p & 3]);
                        std::sort(child.start.boxes.begin(), child.start.boxes.end());
                        child.start.man = box;
                        const int rest = oracle_pushes(child, fewest);
                        if (rest >= 0 && (best < 0 || rest + 1 < best)) best = rest + 1;
                    }
                    EXPECT_EQ(best, fewest) << joined(rows);
                }
            }
            std::vector<PushCode> list = all;
            int box, dest;
            random_push(list.data(), static_cast<int>(list.size()), &seed, &box, &dest);
        }
    }
    EXPECT_GT(cut, 40);
    EXPECT_GT(joined_cut, 8);
}

TEST(Bound, EveryRepairOfTheMatchingCostsWhatAFreshSolveCosts) {
    // Boxes moved to random squares, one or several at a time: the matching
    // repaired for the moved box, the one repaired from a placement several
    // moves back, and the one refitted from the last give the cost of the
    // matching solved afresh, dead placements included.
    load({
        "##########",
        "#.  #   .#",
        "# $   $  #",
        "#  ## #$ #",
        "#. $   @.#",
        "##########",
    });
    ASSERT_EQ(bound_prepare(), 0);
    ASSERT_EQ(bound_detail::reserve_levels(6), 0);
    bound_detail::boxes_from_board();
    using bound_detail::Matching;
    const Matching last = bound_detail::level_matching(0), fresh = bound_detail::level_matching(1),
                   repaired = bound_detail::level_matching(2), refitted = bound_detail::level_matching(3),
                   back = bound_detail::level_matching(4), from_back = bound_detail::level_matching(5);
    const uint16_t *plain = bound_detail::plain_table();
    *last.table = plain;
    ASSERT_LT(bound_detail::solve_matching(last), BOUND_INFINITE);
    bound_detail::copy_matching(last, back);
    std::vector<int> squares, back_square(box_count + 1), occupied(GRID_SIZE, 0);
    for (int s = 0; s < GRID_SIZE; ++s)
        if (bound_detail::square_number[s] >= 0) squares.push_back(s);
    for (int i = 1; i <= box_count; ++i) {
        back_square[i] = bound_detail::box_square[i];
        occupied[back_square[i]] = 1;
    }
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    int dead = 0, alive = 0;
    for (int step = 0; step < 2000; ++step) {
        const int row = 1 + static_cast<int>(next(static_cast<uint32_t>(box_count)));
        const int from = bound_detail::box_square[row];
        const int to = squares[next(static_cast<uint32_t>(squares.size()))];
        if (occupied[to]) continue;
        occupied[from] = 0;
        occupied[to] = 1;
        bound_detail::move_box(from, to);
        *fresh.table = plain;
        const int want = bound_detail::solve_matching(fresh);
        EXPECT_EQ(bound_detail::repair_matching(last, repaired, row), want) << step;
        EXPECT_EQ(bound_detail::refit_matching(last, refitted, plain), want) << step;
        int32_t moved[GRID_SIZE];
        int count = 0;
        for (int i = 1; i <= box_count; ++i)
            if (bound_detail::box_square[i] != back_square[i]) moved[count++] = i;
        bound_detail::copy_matching(back, from_back);
        EXPECT_EQ(bound_detail::repair_rows(from_back, moved, count), want) << step;
        if (want >= BOUND_INFINITE) {
            // A failed repair leaves no cost behind to be read as a bound.
            EXPECT_EQ(*repaired.cost, BOUND_INFINITE) << step;
            ++dead;
            occupied[to] = 0;
            occupied[from] = 1;
            bound_detail::move_box(to, from);
            continue;
        }
        ++alive;
        bound_detail::copy_matching(repaired, last);
        if (step % 7 == 0) {
            bound_detail::copy_matching(last, back);
            for (int i = 1; i <= box_count; ++i) back_square[i] = bound_detail::box_square[i];
        }
    }
    EXPECT_GT(dead, 10);
    EXPECT_GT(alive, 100);
}

TEST(Bound, BoxesFrozenOnTargetsAreWallsForTheOthers) {
    // The two boxes on targets hold each other in the passage between the
    // rooms: neither can ever move. The box on the left then cannot get
    // through to the target on the right.
    load({
        "###########",
        "#   **   .#",
        "# $ ##    #",
        "#@  ##    #",
        "###########",
    });
    ASSERT_EQ(bound_prepare(), 0);
    int32_t frozen[GRID_SIZE];
    int count = 0;
    EXPECT_EQ(freeze_test(square_index(1, 4), frozen, &count), 2);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::vector<int32_t>(frozen, frozen + 2),
              std::vector<int32_t>({square_index(1, 5), square_index(1, 4)}));
    // Up, then seven to the right, with the passage open. The start bound
    // is infinite all the same: the three boxes searched alone, as the
    // left one's way meets the other two, can never all reach targets.
    EXPECT_EQ(bound_distance(square_index(2, 2), 2), 8);
    EXPECT_EQ(bound_of_board(), BOUND_INFINITE);
    const bound_detail::Matching root = bound_detail::level_matching(0);
    *root.table = bound_detail::frozen_table(frozen, count, box_keys[frozen[0]] ^ box_keys[frozen[1]]);
    ASSERT_NE(*root.table, nullptr);
    EXPECT_EQ(bound_detail::solve_matching(root), BOUND_INFINITE);
    // A box off target in the pair makes it dead.
    load({
        "###########",
        "#   *$   .#",
        "# . ##    #",
        "#@  ##    #",
        "###########",
    });
    EXPECT_EQ(freeze_test(square_index(1, 4), frozen, &count), 1);
}

// The fringe's walk of an iteration: its nodes in the order of one list
// that holds the nodes to expand and then those waiting, each node's
// children within the limit right after it; the nodes that still wait, and
// those kept for later, in the order they came. Nodes are named by their
// keys; what each expansion keeps is given by the table below.
namespace fringe_walk {
struct Kept {
    uint64_t parent, key;
    int made, bound;
};
const std::vector<Kept> KEPT = {
    {100, 1, 1, 5}, {100, 2, 1, 2}, {100, 3, 1, 4}, {100, 4, 1, 2},  // the start: A, B, C, D
    {2, 5, 2, 4},                                                     // B: E
    {3, 6, 2, 3}, {3, 7, 2, 9},                                       // C: F, G
    {1, 8, 2, 4},                                                     // A: H
};
std::vector<uint64_t> expanded;
int man = 0;

int expand(int i, int limit, int *next_limit) {
    using namespace fringe_detail;
    expanded.push_back(fringe[i].key);
    // D, the first time: its bound turns out one higher.
    if (fringe[i].key == 4 && fringe[i].bound == 2) {
        fringe[i].bound = 3;
        return 2;
    }
    int last = i;
    for (const Kept &k : KEPT)
        if (k.parent == fringe[i].key &&
            fringe_keep(k.key, 7, man, k.made, k.bound, i, 1, limit, &last, next_limit) != 0)
            return -1;
    return 0;
}

std::vector<uint64_t> keys_of(int list) {
    std::vector<uint64_t> keys;
    for (int i = fringe_detail::fringe_head[list]; i != fringe_detail::NIL; i = fringe_detail::fringe[i].next)
        keys.push_back(fringe_detail::fringe[i].key);
    return keys;
}
}  // namespace fringe_walk

TEST(Fringe, AnIterationWalksItsNodesAsOneListWould) {
    using namespace fringe_detail;
    using fringe_walk::expanded;
    using fringe_walk::keys_of;
    using V = std::vector<uint64_t>;
    load({"#####", "#@$.#", "#####"});
    ASSERT_EQ(bound_prepare(), 0);
    fringe_walk::man = square_index(1, 1);
    set_fringe_bytes(1 << 20);
    ASSERT_EQ(fringe_continue(1, 100, 3, 100, 7, fringe_walk::man, 3), 1);
    int next = 0;
    // The start, then B and D, which it kept within the limit; D comes
    // back with its bound raised, after those kept for later.
    EXPECT_EQ(fringe_iteration(3, fringe_walk::expand, &next), 0);
    EXPECT_EQ(expanded, (V{100, 2, 4}));
    EXPECT_EQ(keys_of(fringe_later), (V{1, 3, 5, 4}));
    EXPECT_EQ(next, 4);
    EXPECT_TRUE(keys_of(NOW).empty());
    // A waits on; G, kept for later by C, comes after it; E waits on.
    expanded.clear();
    EXPECT_EQ(fringe_iteration(5, fringe_walk::expand, &next), 0);
    EXPECT_EQ(expanded, (V{3, 6, 4}));
    EXPECT_EQ(keys_of(fringe_later), (V{1, 7, 5}));
    EXPECT_EQ(next, 6);
    // Stopped after one node: its child H, then the nodes still waiting,
    // are left to expand, and nothing has moved on.
    expanded.clear();
    fringe_pause_after = 1;
    fringe_pause_width = 1;
    EXPECT_EQ(fringe_iteration(6, fringe_walk::expand, &next), FRINGE_PAUSE);
    fringe_pause_after = 0;
    fringe_pause_width = 0;
    EXPECT_EQ(expanded, (V{1}));
    EXPECT_EQ(keys_of(NOW), (V{8, 7, 5}));
    EXPECT_TRUE(keys_of(fringe_later).empty());
    int listed = 0;
    for (int l = 1; l < LISTS; ++l) listed += fringe_count[l];
    EXPECT_EQ(listed, 3);
    set_fringe_bytes(0);
}

namespace {
// A fringe node's boxes, in its numbering.
std::vector<int> node_boxes_of(int node) {
    fringe_detail::place_node(node, false);
    return std::vector<int>(bound_detail::box_square + 1, bound_detail::box_square + box_count + 1);
}
}  // namespace

TEST(Fringe, APushIsReadBetweenNodesThatNumberTheirBoxesApart) {
    // A node reached again takes its new parent's numbering, which its
    // children kept before do not have: the push from it to a child is
    // still found, and with it the man's square and the pushes there.
    using namespace fringe_detail;
    const std::string levels = std::string(FIXTURE_DIR) + "/microban_sample.levels";
    load_level(levels, 62);
    const int start_man = square_index(man_row, man_col);
    ASSERT_FALSE(run_bounded(false).text.empty());
    ASSERT_GE(box_count, 2);  // two boxes numbered backwards change places
    // A node two pushes or more from the start, one square from its parent.
    int child = NIL, from = -1;
    std::vector<int> now;
    for (int i = 1; i < fringe_nodes() && child == NIL; ++i) {
        if (fringe[i].parent <= 0) continue;
        const std::vector<int> was = node_boxes_of(fringe[i].parent);
        now = node_boxes_of(i);
        int left = -1, came = -1;
        for (int s : was)
            if (std::find(now.begin(), now.end(), s) == now.end()) left = s;
        for (int s : now)
            if (std::find(was.begin(), was.end(), s) == was.end()) came = s;
        const int apart = came - left;
        if (apart == 1 || apart == -1 || apart == GRID_DIM || apart == -GRID_DIM) {
            child = i;
            from = left;
        }
    }
    ASSERT_NE(child, NIL);
    const int parent = fringe[child].parent;
    // The parent's boxes numbered backwards.
    place_node(parent, false);
    std::reverse(bound_detail::box_square + 1, bound_detail::box_square + box_count + 1);
    fringe_reparent(parent, fringe[parent].moves, fringe[parent].parent, fringe[parent].row);
    EXPECT_EQ(fringe_node_man(child, start_man), from);
    solution[solution_size - 1] = 0;
    solution_pos = solution_size - 2;
    ASSERT_EQ(fringe_chain_text(child, fringe[child].moves + 2), 1);
    // The pushes there, from the man on the square of the first push,
    // replay to the child's boxes.
    const std::string text(solution + solution_pos + 1);
    const int first_row = man_row, first_col = man_col;
    const int pushes = fringe[child].moves;
    load_level(levels, 62);
    man_row = first_row;
    man_col = first_col;
    const Replay played = replay(text);
    EXPECT_TRUE(played.legal) << text;
    EXPECT_EQ(played.pushes, pushes);
    std::vector<int> boxes;
    for (int s = 0; s < GRID_SIZE; ++s)
        if (board[s] == CELL_BOX || board[s] == CELL_BOX_ON_TARGET) boxes.push_back(s);
    std::sort(now.begin(), now.end());
    EXPECT_EQ(boxes, now);
}

TEST(Bound, FringeThatRunsOutOfRoomLeavesTheSearchToTheDepthFirstOne) {
    // Room for a few positions only: both searches go on without the
    // fringe and still find the fewest pushes and moves, with the same text,
    // and say so once.
    const std::string levels = std::string(FIXTURE_DIR) + "/microban_sample.levels";
    for (bool moves : {false, true}) {
        load_level(levels, 62);
        const BoundedRun roomy = run_bounded(moves);
        fringe_detail::set_fringe_bytes(2000);
        load_level(levels, 62);
        testing::internal::CaptureStdout();
        const BoundedRun tight = run_bounded(moves);
        const std::string said = testing::internal::GetCapturedStdout();
        fringe_detail::set_fringe_bytes(0);
        // Said once, though every later iteration goes on without it.
        EXPECT_EQ(said, "The fringe is full, going on depth first !\n");
        EXPECT_GT(tight.limits.size(), 2u);
        EXPECT_EQ(tight.text, roomy.text);
        load_level(levels, 62);
        const Replay played = replay(tight.text);
        EXPECT_TRUE(played.solved);
        EXPECT_EQ(moves ? played.moves : played.pushes, moves ? 64 : 30);
    }
}

TEST(Bound, AFullFringeKeepsTheOptima) {
    // Fringes of a few nodes fill in the first iterations or in the last;
    // its nodes then cut, through the table, the positions the depth-first
    // search reaches with more pushes, and the fewest pushes are still
    // found: those of the table of optimal solutions published for the
    // collection.
    const std::string levels = std::string(FIXTURE_DIR) + "/microban_sample.levels";
    const struct Case {
        long board;
        int pushes;
    } cases[] = {{3, 13}, {6, 29}, {10, 21}, {13, 21}, {29, 22}, {47, 22}, {62, 30}, {65, 41},
                 {91, 14}, {119, 18}, {129, 22}, {149, 35}, {70, 26}};
    int filled = 0;
    for (const size_t bytes : {size_t{300}, size_t{3000}}) {
        for (const Case &c : cases) {
            load_level(levels, c.board);
            fringe_detail::set_fringe_bytes(bytes);
            testing::internal::CaptureStdout();
            const BoundedRun run = run_bounded(false);
            filled += testing::internal::GetCapturedStdout() != "";
            fringe_detail::set_fringe_bytes(0);
            load_level(levels, c.board);
            const Replay played = replay(run.text);
            EXPECT_TRUE(played.legal && played.solved) << c.board << ", " << bytes << " bytes";
            EXPECT_EQ(played.pushes, c.pushes) << c.board << ", " << bytes << " bytes";
        }
    }
    EXPECT_GT(filled, 13);
}

TEST(Bound, AFullFringeGivesItsRoomToTheTable) {
    // A table of 2^2 buckets of 4 (128 bytes) and a fringe of 600 bytes
    // that fills before the last iteration: from the iteration after, the
    // table takes the fringe's room, to the largest size whose 16-byte form
    // fits in both (2^3 buckets: 512 of some 800 bytes), and the fewest
    // pushes and moves are still found.
    const std::string levels = std::string(FIXTURE_DIR) + "/microban_sample.levels";
    load_level(levels, 129);
    const int bits = hashbits;
    const unsigned long slots = lsize;
    for (bool moves : {false, true}) {
        load_level(levels, 129);
        set_table_sizes(2, 4);
        ASSERT_EQ(tt_allocate(), 0);
        fringe_detail::set_fringe_bytes(600);
        testing::internal::CaptureStdout();
        const BoundedRun run = run_bounded(moves);
        const std::string said = testing::internal::GetCapturedStdout();
        fringe_detail::set_fringe_bytes(0);
        EXPECT_EQ(said, "The fringe is full, going on depth first !\n") << moves;
        EXPECT_EQ(hashbits, 3) << moves;
        EXPECT_EQ(lsize, 4u);
        load_level(levels, 129);
        const Replay played = replay(run.text);
        EXPECT_TRUE(played.solved) << moves;
        EXPECT_EQ(moves ? played.moves : played.pushes, moves ? 99 : 22);
    }
    set_table_sizes(bits, slots);
    ASSERT_EQ(tt_allocate(), 0);
}

namespace {

// A corridor two squares long (3,3 and 4,3) joins the rooms: the box
// pushed down into it goes on to 5,3 in the same ply; two pushes more down
// to 6,3 and three to the right: 7 pushes.
const std::vector<std::string> CORRIDOR = {
    "########",
    "#@    ##",
    "#  $  ##",
    "### ####",
    "### ####",
    "##     #",
    "##    .#",
    "########",
};

}  // namespace

TEST(Tunnels, SquaresWorkedOutByHand) {
    load(CORRIDOR);
    mark_box_allowed();
    ASSERT_EQ(bound_prepare(), 0);
    // Only the two corridor squares, each for the pushes up and down.
    EXPECT_EQ(bound_detail::tunnel_squares, 2);
    const int up = 1 << 0, down = 1 << 2;
    EXPECT_EQ(bound_detail::tunnel_ways[bound_detail::square_number[square_index(3, 3)]], up | down);
    EXPECT_EQ(bound_detail::tunnel_ways[bound_detail::square_number[square_index(4, 3)]], up | down);
    // Pushed down onto 3,3 the box goes on to 5,3; with a box on 5,3 it
    // stops at 4,3.
    EXPECT_EQ(bound_detail::tunnel_end(square_index(3, 3), 2, STEP_DOWN), square_index(5, 3));
    board[square_index(5, 3)] = CELL_BOX;
    EXPECT_EQ(bound_detail::tunnel_end(square_index(3, 3), 2, STEP_DOWN), square_index(4, 3));
}

TEST(Tunnels, SameOptimaThroughTunnels) {
    // The corridor, a tunnel in a ring the man can walk round (no tunnel
    // there), and two boxes taking turns through one corridor.
    const std::vector<std::vector<std::string>> boards = {
        CORRIDOR,
        {"#########", "#@      #", "# ## ## #", "# $    .#", "# ## ## #", "#       #", "#########"},
        {"#########", "#@      #", "#  $ $  #", "#####  ##", "##### ###", "##### ###", "#       #", "#     ..#", "#########"},
    };
    for (const auto &rows : boards) {
        load(rows);
        const OracleBoard ob = oracle_from_board();
        const int fewest_pushes = oracle_pushes(ob, 60);
        const int fewest_moves = oracle_moves(ob, 120);
        ASSERT_GT(fewest_pushes, 0) << rows[1];
        load(rows);
        mark_box_allowed();
        const uint64_t through_before = bound_detail::tunnel_pushes;
        const BoundedRun pushes = run_bounded(false);
        if (rows == CORRIDOR) {
            EXPECT_GT(bound_detail::tunnel_pushes, through_before);
        }
        load(rows);
        mark_box_allowed();
        const BoundedRun moves = run_bounded(true);
        load(rows);
        const Replay p = replay(pushes.text);
        EXPECT_TRUE(p.solved) << pushes.text;
        EXPECT_EQ(p.pushes, fewest_pushes) << pushes.text;
        load(rows);
        const Replay m = replay(moves.text);
        EXPECT_TRUE(m.solved) << moves.text;
        EXPECT_EQ(m.moves, fewest_moves) << moves.text;
    }
}

namespace {

// The boxes' key and check of the board, with the key of the man's
// smallest square.
std::pair<uint64_t, uint32_t> position_key(int man) {
    uint64_t key = 0;
    uint32_t check = 0;
    for (int sq = 0; sq < GRID_SIZE; ++sq) {
        if (board[sq] != CELL_BOX && board[sq] != CELL_BOX_ON_TARGET) continue;
        key ^= box_keys[sq];
        check ^= search_detail::check_box[sq];
    }
    int row = man / GRID_DIM, col = man % GRID_DIM;
    normalise_man(board, last_row, last_col, &row, &col);
    return {key ^ man_keys[square_index(row, col)], check};
}

// The positions after each push of a solution from the start, as keys;
// the start's first. The board is left as it was.
std::vector<std::pair<uint64_t, uint32_t>> keys_along(const std::string &text) {
    const std::vector<int32_t> before = board_copy();
    int man = square_index(man_row, man_col);
    std::vector<std::pair<uint64_t, uint32_t>> keys = {position_key(man)};
    for (char ch : text) {
        const int step = ch == 'u' || ch == 'U' ? STEP_UP : ch == 'd' || ch == 'D' ? STEP_DOWN
                         : ch == 'l' || ch == 'L' ? STEP_LEFT : STEP_RIGHT;
        man += step;
        if (ch < 'A' || ch > 'Z') continue;
        board[man] += 2;  // the box leaves
        board[man + step] -= 2;
        keys.push_back(position_key(man));
    }
    std::memcpy(board, before.data(), sizeof board);
    return keys;
}

struct PerimeterCase {
    long board;
    int pushes;  // fewest, from the published table
};
const PerimeterCase PERIMETER_CASES[] = {{3, 13}, {6, 29}, {10, 21}, {13, 21}, {29, 22}, {47, 22}, {62, 30},
                                         {65, 41}, {70, 26}, {91, 14}, {119, 18}, {129, 22}, {149, 35}};

}  // namespace

TEST(Bound, ThePerimeterHoldsTheFewestPushesToSolved) {
    // Along an optimal solution each position is as many pushes from
    // solved as the solution still makes: the perimeter holds each of
    // those within its depth with just that count, and no other position
    // closer than its depth is missing from it, so that it bounds the
    // pushes of any position from below. Perimeters of a few
    // hundred positions stop mid-way, the largest reach the start.
    const std::string levels = std::string(FIXTURE_DIR) + "/microban_sample.levels";
    int reached_start = 0, cut_short = 0;
    for (const uint64_t most : {uint64_t{300}, uint64_t{200000}}) {
        for (const PerimeterCase &c : PERIMETER_CASES) {
            load_level(levels, c.board);
            const BoundedRun run = run_bounded_quietly(false);
            load_level(levels, c.board);
            ASSERT_EQ(bound_prepare(), 0);
            bound_detail::perimeter_extend(most);
            const int depth_reached = bound_detail::perimeter_depth;
            ASSERT_GE(depth_reached, 1) << c.board;
            const auto keys = keys_along(run.text);
            ASSERT_EQ(static_cast<int>(keys.size()), c.pushes + 1) << c.board;
            for (int k = 0; k <= c.pushes; ++k) {
                const int left = c.pushes - k;
                const int stored = bound_detail::perimeter_pushes(keys[k].first, keys[k].second);
                if (left <= depth_reached)
                    EXPECT_EQ(stored, left) << c.board << " after " << k << " pushes, " << most;
                else
                    EXPECT_TRUE(stored == -1 || stored == left) << c.board << " after " << k << " pushes";
                // What it says of any position is a lower bound.
                EXPECT_LE(bound_detail::perimeter_bound(keys[k].first, keys[k].second, 0), left)
                    << c.board << " after " << k << " pushes, " << most;
            }
            reached_start += depth_reached >= c.pushes;
            cut_short += depth_reached < c.pushes && !bound_detail::perimeter_whole;
        }
    }
    EXPECT_GE(reached_start, 13);
    EXPECT_GE(cut_short, 5);
}

TEST(Bound, APerimeterKeepsTheOptima) {
    // Perimeters built from the first iteration on, of a few positions
    // (most positions cut for being further than the depth) to the whole
    // board, with the fringe, with one that fills and depth first (as the
    // workers of -j go): the fewest pushes are still found.
    const std::string levels = std::string(FIXTURE_DIR) + "/microban_sample.levels";
    const uint64_t first_nodes = bound_detail::perimeter_first_nodes;
    bound_detail::perimeter_first_nodes = 0;
    const uint64_t raised_before = bound_detail::perimeter_raises;
    int filled = 0;
    // 1: the fringe, 2: a fringe of 300 bytes that fills, 0: depth first.
    for (const int fringe : {1, 2, 0}) {
        bound_use_fringe = fringe != 0;
        fringe_detail::set_fringe_bytes(fringe == 2 ? 300 : 0);
        for (const uint64_t least : {uint64_t{30}, uint64_t{1000}, uint64_t{1} << 40}) {
            bound_detail::perimeter_least = least;
            for (const PerimeterCase &c : PERIMETER_CASES) {
                load_level(levels, c.board);
                testing::internal::CaptureStdout();
                const BoundedRun run = run_bounded(false);
                filled += testing::internal::GetCapturedStdout() != "";
                load_level(levels, c.board);
                const Replay played = replay(run.text);
                EXPECT_TRUE(played.legal && played.solved) << c.board << ", " << least << ", fringe " << fringe;
                EXPECT_EQ(played.pushes, c.pushes) << c.board << ", " << least << ", fringe " << fringe;
            }
        }
    }
    bound_use_fringe = 1;
    fringe_detail::set_fringe_bytes(0);
    bound_detail::perimeter_first_nodes = first_nodes;
    bound_detail::perimeter_least = 0;
    EXPECT_GT(bound_detail::perimeter_raises, raised_before);
    EXPECT_GT(filled, 13);
}

TEST(Bound, ThePerimeterOfALargeBoardHoldsTheFewestPushesToSolved) {
    // More squares than one byte can number: the perimeter's queue keeps
    // them whole, and what it stores is still exact along a shortest
    // solution, the plain search's count.
    const std::vector<std::string> rows = {
        "##############################",
        "#                            #",
        "#  $   #        #      .     #",
        "#   .    ##           $      #",
        "# @        #    $       .    #",
        "#      #       #             #",
        "#    ##     #        ##      #",
        "#                            #",
        "#        #          #        #",
        "#                            #",
        "#   #          #         #   #",
        "#                            #",
        "##############################",
    };
    load(rows);
    const std::string plain = solve_pushes(60);
    load(rows);
    const int fewest = replay(plain).pushes;
    ASSERT_GT(fewest, 10);
    load(rows);
    const BoundedRun run = run_bounded_quietly(false);
    load(rows);
    ASSERT_EQ(replay(run.text).pushes, fewest);
    for (const uint64_t most : {uint64_t{300}, uint64_t{100000}}) {
        load(rows);
        ASSERT_EQ(bound_prepare(), 0);
        ASSERT_GT(bound_detail::numbered, 256);
        bound_detail::perimeter_extend(most);
        const int depth_reached = bound_detail::perimeter_depth;
        ASSERT_GE(depth_reached, 2);
        const auto keys = keys_along(run.text);
        ASSERT_EQ(static_cast<int>(keys.size()), fewest + 1);
        for (int k = 0; k <= fewest; ++k) {
            const int left = fewest - k;
            const int stored = bound_detail::perimeter_pushes(keys[k].first, keys[k].second);
            if (left <= depth_reached) {
                EXPECT_EQ(stored, left) << "after " << k << " pushes, " << most;
            }
            EXPECT_LE(bound_detail::perimeter_bound(keys[k].first, keys[k].second, 0), left) << k;
        }
    }
}

TEST(Bound, BoxesFrozenOnTargetsAtTheStartAreNeverPulled) {
    // The block of four boxes on targets never moves, so the perimeter
    // holds just the positions of the board with walls in its place. The
    // box on a target below it is not frozen: the only solution pushes it
    // on to the right, and the other box into its place.
    const std::vector<std::string> block = {
        "##########",
        "#   **   #",
        "#   **   #",
        "# $ *  . #",
        "#@       #",
        "##########",
    };
    std::vector<std::string> walled = block;
    walled[1][4] = walled[1][5] = walled[2][4] = walled[2][5] = '#';
    uint64_t whole[2];
    for (int k = 0; k < 2; ++k) {
        load(k == 0 ? block : walled);
        ASSERT_EQ(bound_prepare(), 0);
        bound_detail::perimeter_extend(uint64_t{1} << 40);
        ASSERT_TRUE(bound_detail::perimeter_whole) << k;
        whole[k] = bound_detail::perimeter_positions;
    }
    EXPECT_GT(whole[1], 20u);
    EXPECT_EQ(whole[0], whole[1]);
    load(block);
    ASSERT_EQ(oracle_pushes(oracle_from_board(), 60), 5);
    expect_oracle_optimum(block);
}

TEST(Bound, APerimeterOfWhatTheStartCanMeetIsSmallerAndAsExact) {
    // On these boards pulls reach squares that no box of the start can be
    // pushed onto: whole, the perimeter that keeps away from them holds
    // fewer positions, and the same fewest pushes along a shortest
    // solution.
    const std::string levels = std::string(FIXTURE_DIR) + "/microban_sample.levels";
    for (const PerimeterCase &c : {PERIMETER_CASES[2], PERIMETER_CASES[12]}) {
        load_level(levels, c.board);
        const BoundedRun run = run_bounded_quietly(false);
        uint64_t whole[2];
        std::vector<int> stored[2];
        for (int cuts = 0; cuts < 2; ++cuts) {
            bound_detail::perimeter_start_cuts = cuts != 0;
            load_level(levels, c.board);
            ASSERT_EQ(bound_prepare(), 0);
            bound_detail::perimeter_extend(uint64_t{1} << 40);
            ASSERT_TRUE(bound_detail::perimeter_whole) << c.board;
            whole[cuts] = bound_detail::perimeter_positions;
            for (const auto &key : keys_along(run.text))
                stored[cuts].push_back(bound_detail::perimeter_pushes(key.first, key.second));
        }
        bound_detail::perimeter_start_cuts = true;
        EXPECT_LT(whole[1], whole[0]) << c.board;
        ASSERT_EQ(static_cast<int>(stored[1].size()), c.pushes + 1) << c.board;
        for (int k = 0; k <= c.pushes; ++k) EXPECT_EQ(stored[1][k], c.pushes - k) << c.board << " after " << k;
        EXPECT_EQ(stored[0], stored[1]) << c.board;
    }
}

TEST(Bound, APerimeterKeepsTheMoveOptima) {
    // The moves search asks the perimeter for the pushes still needed, its
    // positions named by that search's own checks: perimeters of a few
    // positions to the whole board, with the fringe and depth first, and
    // the fewest moves are still found.
    const std::string levels = std::string(FIXTURE_DIR) + "/microban_sample.levels";
    const struct {
        long board;
        int moves;  // fewest, from the published table
    } cases[] = {{1, 33}, {3, 41}, {13, 52}, {26, 41}, {47, 83}, {62, 64}, {70, 78}, {91, 45}, {107, 38}};
    const uint64_t first_nodes = bound_detail::perimeter_first_nodes;
    bound_detail::perimeter_first_nodes = 0;
    const uint64_t raised_before = bound_detail::perimeter_raises;
    const uint64_t cut_before = bound_detail::perimeter_cutoffs;
    for (const int fringe : {1, 0}) {
        bound_use_fringe = fringe;
        for (const uint64_t least : {uint64_t{30}, uint64_t{1000}, uint64_t{1} << 40}) {
            bound_detail::perimeter_least = least;
            for (const auto &c : cases) {
                load_level(levels, c.board);
                const BoundedRun run = run_bounded_quietly(true);
                load_level(levels, c.board);
                const Replay played = replay(run.text);
                EXPECT_TRUE(played.legal && played.solved) << c.board << ", " << least << ", fringe " << fringe;
                EXPECT_EQ(played.moves, c.moves) << c.board << ", " << least << ", fringe " << fringe;
            }
        }
    }
    bound_use_fringe = 1;
    bound_detail::perimeter_first_nodes = first_nodes;
    bound_detail::perimeter_least = 0;
    EXPECT_GT(bound_detail::perimeter_raises, raised_before);
    EXPECT_GT(bound_detail::perimeter_cutoffs, cut_before);
}
