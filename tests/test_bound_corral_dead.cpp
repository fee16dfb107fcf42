// Corral deadlocks: a position only the man's side of a corral shows
// dead, and every position the corral search calls dead (from the corrals
// of either mode) without a solution, on random small rooms after random
// pushes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bound/bound.h"
#include "bound/corral_dead.h"
#include "bound/internal.h"
#include "bound/walks.h"
#include "search/internal.h"
#include "test_rooms.h"
#include "test_search_board.h"
#include "test_search_oracle.h"

using namespace soko;
using namespace soko_test;

namespace {

// The board's rows as the text of a level.
std::vector<std::string> rows_of_board() {
    std::vector<std::string> rows;
    for (int r = first_row; r <= last_row; ++r) {
        std::string row;
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            const bool man = r == man_row && c == man_col;
            switch (board[s]) {
                case CELL_WALL: row += '#'; break;
                case CELL_BOX: row += '$'; break;
                case CELL_BOX_ON_TARGET: row += '*'; break;
                case CELL_TARGET: row += man ? '+' : '.'; break;
                default: row += man ? '@' : ' ';
            }
        }
        rows.push_back(row);
    }
    return rows;
}

constexpr int ORDER[4] = {0, 1, 2, 3};

// The pushes corral_filter keeps for the board as it stands.
int pushes_kept() {
    search_detail::marks_from_board();
    bound_detail::boxes_from_board();
    std::vector<PushCode> list(static_cast<size_t>(push_list_size));
    uint32_t refused = 0;
    return bound_detail::corral_filter(list.data(), search_detail::collect_pushes(list.data(), &refused));
}

}  // namespace

TEST(CorralDeadlock, OnlyTheManOutsideTheCorralShowsTheDeadlock) {
    // The box on 5,3 can only slide along the bottom row, right onto the one
    // target there, 5,4, pushed from 5,2. The box on 4,4 has walls left and
    // right: pushed down it takes that target, and pushed up it needs the
    // man on 5,4, which he reaches only over 5,3, after the box there has
    // taken 5,4. With the man anywhere, as pairs and groups are searched,
    // he could start on 5,4 and bring them all home; and the corral pruning
    // alone keeps pushes.
    const std::vector<std::string> rows = {
        "#######",
        "##  #.#",
        "##    #",
        "#    .#",
        "# $@$##",
        "## $. #",
        "#######",
    };
    load(rows);
    EXPECT_LT(oracle_pushes(oracle_from_board(), 60), 0);
    load(rows);
    ASSERT_EQ(bound_prepare(), 0);
    EXPECT_EQ(bound_of_board(), 9);
    bound_detail::corral_search = false;
    EXPECT_GT(pushes_kept(), 0);
    bound_detail::corral_search = true;
    const uint64_t before = bound_detail::corral_dead_cutoffs;
    EXPECT_EQ(pushes_kept(), 0);
    EXPECT_EQ(bound_detail::corral_dead_cutoffs, before + 1);
    // The moves mode finds the same corral over the man's walks.
    bound_detail::walks_from(square_index(man_row, man_col), ORDER);
    EXPECT_TRUE(bound_detail::corrals_dead(bound_detail::walk_stamp, bound_detail::walk_mark, square_index(man_row, man_col)));
}

TEST(CorralDeadlock, EveryPositionFoundDeadHasNoSolution) {
    std::mt19937 random(7);
    int found = 0, found_by_walks = 0, looked = 0, only_search = 0;
    for (int iter = 0; iter < 150; ++iter) {
        const int rows_in = 4 + static_cast<int>(random() % 2), cols_in = 5 + static_cast<int>(random() % 3);
        const int boxes = 3 + static_cast<int>(random() % 2);
        const std::vector<std::string> rows = random_room(random, rows_in, cols_in, boxes, 1);
        if (rows.empty()) continue;
        load(rows);
        ASSERT_EQ(bound_prepare(), 0);
        uint32_t seed = static_cast<uint32_t>(iter);
        for (int step = 0; step < 12; ++step) {
            search_detail::marks_from_board();
            bound_detail::boxes_from_board();
            std::vector<PushCode> all(static_cast<size_t>(push_list_size)), kept;
            uint32_t refused = 0;
            const int count = search_detail::collect_pushes(all.data(), &refused);
            if (count == 0) break;
            kept = all;
            // The moves mode's test, over the man's walks, named by the
            // smallest square of his region as that mode names it.
            const int reached = bound_detail::walks_from(square_index(man_row, man_col), ORDER);
            const int least = *std::min_element(bound_detail::walk_queue, bound_detail::walk_queue + reached);
            if (bound_detail::corrals_dead(bound_detail::walk_stamp, bound_detail::walk_mark, least)) {
                ++found_by_walks;
                ASSERT_LT(oracle_pushes(oracle_from_board(), 60), 0) << joined(rows_of_board());
            }
            const uint64_t before = bound_detail::corral_dead_cutoffs;
            bound_detail::corral_filter(kept.data(), count);
            ++looked;
            if (bound_detail::corral_dead_cutoffs > before) {
                ++found;
                ASSERT_LT(oracle_pushes(oracle_from_board(), 60), 0) << joined(rows_of_board());
                // Dead where the corral pruning alone keeps pushes.
                bound_detail::corral_search = false;
                only_search += pushes_kept() > 0;
                bound_detail::corral_search = true;
                break;
            }
            int box, dest;
            random_push(all.data(), count, &seed, &box, &dest);
        }
    }
    EXPECT_GT(looked, 400);
    EXPECT_GT(found, 20);
    EXPECT_GT(only_search, 5);
    EXPECT_GT(found_by_walks, 20);
}
