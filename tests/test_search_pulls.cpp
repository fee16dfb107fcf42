// Backward pull search: pull generation, counting and undoing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "search/internal.h"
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

// The pull search as plainly as it can be put, to compare counters with.
namespace {

constexpr int PLAIN_STEP[4] = {STEP_UP, STEP_RIGHT, STEP_DOWN, STEP_LEFT};

void plain_search_pulls(int remaining) {
    std::vector<PushCode> list(push_list_size);
    const int count = gen_pulls(list.data());
    const uint64_t key = hash_key ^ man_keys[square_index(norm_row, norm_col)];
    ++nodes_searched;
    if (tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
        ++hash_cutoffs;
        return;
    }
    if (remaining <= 0) return;
    const uint64_t saved_key = hash_key;
    for (int i = 0; i < count; ++i) {
        const int b = list[i] >> 2, step = PLAIN_STEP[list[i] & 3], d = b + step;
        const int32_t b_code = board[b], d_code = board[d];
        hash_key ^= box_keys[b] ^ box_keys[d];
        man_row = (d + step) / GRID_DIM;
        man_col = (d + step) % GRID_DIM;
        board[b] += 2;
        board[d] -= 2;
        plain_search_pulls(remaining - 1);
        board[b] = b_code;
        board[d] = d_code;
        hash_key = saved_key;
    }
}

struct PullRecord {
    uint64_t nodes, hits, cutoffs, reused;
    uint32_t used;
    int man;
    bool operator==(const PullRecord &o) const {
        return nodes == o.nodes && hits == o.hits && cutoffs == o.cutoffs &&
               reused == o.reused && used == o.used && man == o.man;
    }
};

std::vector<PullRecord> pull_iterations(const std::vector<std::string> &rows, bool plain) {
    load(rows);
    const int start_row = man_row, start_col = man_col;
    std::vector<PullRecord> out;
    uint32_t used_before = 0;
    for (int d = 0; d < 30; ++d) {
        man_row = start_row;
        man_col = start_col;
        if (plain)
            plain_search_pulls(d);
        else
            search_pulls(d);
        out.push_back({nodes_searched, hash_hits, hash_cutoffs, entries_reused, entries_used,
                       square_index(man_row, man_col)});
        if (entries_used == used_before) break;
        used_before = entries_used;
    }
    return out;
}

const std::vector<std::vector<std::string>> PULL_BOARDS = {
    {"#########", "#       #", "#   .   #", "#  ***  #", "#       #", "#   @   #", "#########"},
    {"########", "#  #   #", "# *  * #", "#  @#  #", "# *    #", "########"},
};

}  // namespace

TEST(SearchPulls, CountersMatchThePlainPullSearch) {
    for (int round = 0; round < 2; ++round) {
        // The second round with a small memo that doubles and fills up in
        // mid-search.
        if (round == 1) search_detail::set_memo_limits(2, 3);
        for (const auto &rows : PULL_BOARDS) {
            const auto fast = pull_iterations(rows, false);
            const auto plain = pull_iterations(rows, true);
            ASSERT_EQ(fast.size(), plain.size()) << rows[2];
            for (size_t i = 0; i < fast.size(); ++i)
                EXPECT_TRUE(fast[i] == plain[i]) << rows[2] << " " << i;
            EXPECT_GT(fast.size(), 3u);
        }
    }
}
