// The rooms of targets: what filling one costs, worked out by hand, and a
// bound that never exceeds the fewest pushes on random boards whose targets
// stand side by side.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/prepare.h"
#include "bound/bound.h"
#include "bound/internal.h"
#include "bound/rooms.h"
#include "test_rooms.h"
#include "test_search_board.h"
#include "test_search_oracle.h"

using namespace soko;
using namespace soko_test;

namespace {

void load_prepared(const std::vector<std::string> &rows) {
    load(rows);
    mark_box_allowed();
    ASSERT_EQ(bound_prepare(), 0);
    bound_detail::boxes_from_board();
}

// A room of targets side by side, walked at random in a random room, and a
// box for each: on it one time in four, else at random off the targets.
std::vector<std::string> room_of_targets(std::mt19937 &random, int rows_in, int cols_in, int targets) {
    auto next = [&random]() { return static_cast<int>(random() % 65536); };
    std::vector<std::string> rows = random_room(random, rows_in, cols_in, 0, 0);
    if (rows.empty()) return rows;
    int r = 1 + next() % rows_in, c = 1 + next() % cols_in, placed = 0;
    for (int tries = 0; placed < targets && tries < 200; ++tries) {
        if (rows[r][c] == ' ') {
            rows[r][c] = '.';
            ++placed;
        }
        const int d = next() % 4;
        const int nr = r + (d == 2) - (d == 3), nc = c + (d == 0) - (d == 1);
        if (nr >= 1 && nr <= rows_in && nc >= 1 && nc <= cols_in && rows[nr][nc] != '#') {
            r = nr;
            c = nc;
        }
    }
    int boxes = 0;
    for (auto &row : rows)
        for (char &ch : row) {
            if (ch != '.') continue;
            if (next() % 4 == 0) ch = '*';
            else ++boxes;
        }
    for (int tries = 0; boxes > 0 && tries < 200; ++tries) {
        char &ch = rows[1 + next() % rows_in][1 + next() % cols_in];
        if (ch == ' ') {
            ch = '$';
            --boxes;
        }
    }
    if (boxes > 0 || placed < 2) rows.clear();
    return rows;
}

}  // namespace

TEST(Rooms, FillingACorridorWorkedOutByHand) {
    // The three targets fill from the deep end through (1,4): 3 + 2 + 1
    // pushes in the room. The boxes reach (1,4), the man at (1,5), in 1, 2
    // and 3 pushes: 12 in all.
    load_prepared({"#########", "#...    #", "####$$$ #", "####   @#", "#########"});
    EXPECT_EQ(bound_detail::rooms_bound(), 12);
    EXPECT_EQ(bound_detail::room_tables, 1);
    // A box on the deep target is in place; the one on the mouth of the
    // room goes one deeper, the man outside, and another comes in: 2 pushes
    // in the room, and 1 for the box to reach (1,4).
    load_prepared({"#########", "#*.*    #", "####$   #", "####   @#", "#########"});
    EXPECT_EQ(bound_detail::rooms_bound(), 1 + 1 + 1);
}

TEST(Rooms, BoundNeverExceedsTheFewestPushes) {
    // Small random rooms with two to four targets side by side: the rooms'
    // bound alone, and the start bound with it, are at most the fewest
    // pushes the exhaustive search finds.
    std::mt19937 random(11);
    int checked = 0, tables = 0;
    for (int iter = 0; iter < 2000; ++iter) {
        const int rows_in = 4 + static_cast<int>(random() % 2), cols_in = 5 + static_cast<int>(random() % 3);
        const std::vector<std::string> rows = room_of_targets(random, rows_in, cols_in, 2 + static_cast<int>(random() % 3));
        if (rows.empty()) continue;
        load(rows);
        const int fewest = oracle_pushes(oracle_from_board(), 40);
        if (fewest < 0) continue;
        load_prepared(rows);
        ASSERT_LE(bound_detail::rooms_bound(), fewest) << joined(rows);
        ASSERT_LE(bound_of_board(), fewest) << joined(rows);
        tables += bound_detail::room_tables;
        ++checked;
    }
    EXPECT_GT(checked, 150);
    EXPECT_GT(tables, 100);
}
