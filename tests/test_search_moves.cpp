// Move-optimal search: last ply, counting, early success and undoing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/internal.h"
#include "test_search_board.h"

using namespace soko;
using soko_test::board_copy;
using soko_test::load;
using soko_test::ready_search;
using soko_test::set_board;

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

namespace {

// The moves search without any of its shortcuts: every move is looked up in
// the table, nothing is loaded ahead. Letters go to plain_letters.
char plain_letters[512];

int plain_moves(int man, int remaining) {
    constexpr int order[4] = {DIR_LEFT, DIR_RIGHT, DIR_UP, DIR_DOWN};
    constexpr int walk_letter[4] = {0, 3, 1, 2};
    for (int dir : order) {
        const int step = search_detail::DIR_STEP[dir];
        const int n = man + step;
        const int32_t code = board[n];
        if (code == CELL_WALL) continue;
        if (code > CELL_BOX_ON_TARGET) {
            if (remaining <= 0) continue;
            ++nodes_searched;
            const uint64_t key = hash_key ^ man_keys[n];
            if (tt_visit(remaining - 1, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
                ++hash_cutoffs;
                continue;
            }
            if (plain_moves(n, remaining - 1)) {
                plain_letters[remaining] = static_cast<char>(walk_letter[dir]);
                return 1;
            }
            continue;
        }
        const int dest = n + step;
        if (box_allowed[dest] == 0) continue;
        const int32_t dest_code = board[dest];
        if (remaining <= 0) {
            if (code == CELL_BOX && boxes_on_target == box_count - 1 && dest_code == CELL_TARGET) {
                plain_letters[0] = static_cast<char>(walk_letter[dir] + 4);
                return 1;
            }
            continue;
        }
        if (dest_code <= CELL_BOX_ON_TARGET) continue;
        ++nodes_searched;
        if (search_detail::locked_at(dest, dir)) {
            ++locked_block_cutoffs;
            continue;
        }
        const uint64_t saved_key = hash_key;
        const int32_t saved_on_target = boxes_on_target;
        hash_key ^= box_keys[n] ^ box_keys[dest];
        const uint64_t key = hash_key ^ man_keys[n];
        if (tt_visit(remaining - 1, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
            ++hash_cutoffs;
            hash_key = saved_key;
            continue;
        }
        board[n] = code + 2;
        board[dest] = dest_code - 2;
        if (code == CELL_BOX && dest_code == CELL_TARGET) ++boxes_on_target;
        if (code == CELL_BOX_ON_TARGET && dest_code == CELL_FLOOR) --boxes_on_target;
        if (boxes_on_target == box_count || plain_moves(n, remaining - 1)) {
            plain_letters[remaining] = static_cast<char>(walk_letter[dir] + 4);
            return 1;
        }
        board[n] = code;
        board[dest] = dest_code;
        boxes_on_target = saved_on_target;
        hash_key = saved_key;
    }
    return 0;
}

// Deepens from limit 1 until a solution or LIMIT, the way the driver does,
// with the given search; the counters after every iteration.
std::vector<soko_test::IterationRecord> deepen(const std::vector<std::string> &rows, int bits, unsigned long slots, int limit,
                             bool plain) {
    set_board(rows);
    set_table_sizes(bits, slots);
    tt_allocate();
    ready_search();
    std::vector<soko_test::IterationRecord> out;
    const int start_man = square_index(man_row, man_col);
    for (int depth = 0; depth < limit; ++depth) {
        ++nodes_searched;
        record_start(depth);
        const int found = plain ? plain_moves(start_man, depth) : search_moves(depth);
        std::string letters;
        if (found)
            for (int i = depth; i >= 0; --i) letters += "udlrUDLR"[static_cast<int>(plain ? plain_letters[i] : solution[i])];
        out.push_back(soko_test::record_iteration(found, letters, 0));
        if (found) break;
    }
    return out;
}

}  // namespace

// The walk back onto the parent's square is answered without a lookup and
// the buckets of the coming walks are loaded ahead: neither may change what
// the search finds or counts, also when a small table overwrites entries.
TEST(SearchMoves, CountsAsTheSearchThatLooksUpEveryMove) {
    // Solved in 27 moves; the table passes the entries from which the search
    // loads ahead some iterations before.
    const std::vector<std::string> room = {
        "############",
        "#     #    #",
        "# $  $   . #",
        "#  # @ #   #",
        "#   ##    .#",
        "# .    $   #",
        "#     #    #",
        "############",
    };
    struct Case {
        int bits;
        unsigned long slots;
    };
    // The first table holds everything; the others overwrite entries.
    for (const Case c : {Case{17, 4}, Case{14, 4}, Case{14, 3}, Case{13, 8}, Case{15, 1}}) {
        const auto plain = deepen(room, c.bits, c.slots, 40, true);
        const auto fast = deepen(room, c.bits, c.slots, 40, false);
        ASSERT_EQ(plain.size(), fast.size()) << c.bits << " " << c.slots;
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_TRUE(plain[i] == fast[i]) << c.bits << " " << c.slots << " " << i;
        ASSERT_EQ(plain.size(), 27u);
        EXPECT_EQ(plain.back().found, 1);
        EXPECT_GE(plain[24].used, 1u << 14) << c.bits << " " << c.slots;
        if (c.bits < 17) {
            EXPECT_GT(plain.back().reused, 1000u) << c.bits << " " << c.slots;
        }
    }
    set_table_sizes(17, 4);
    tt_allocate();
}
