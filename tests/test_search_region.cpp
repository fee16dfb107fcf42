// The man's region over area bits: the same normalised square and refused
// pushes as the breadth-first search, with the box bits kept by the pushes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/internal.h"
#include "test_search_board.h"

using namespace soko;
using namespace soko_test;

namespace {

// Random pushes from the start (a fixed sequence), checking the region
// against the breadth-first search before each; pushes are made as the push
// search makes them, marks and box bits included.
int walk_and_compare(const std::vector<std::string> &rows, int pushes) {
    load(rows);
    search_detail::marks_from_board();
    EXPECT_TRUE(search_detail::area_bits_usable) << rows[1];
    uint32_t seed = 12345;
    std::vector<PushCode> list(push_list_size);
    int compared = 0;
    for (int i = 0; i < pushes; ++i) {
        uint32_t refused_bits, refused_bfs;
        const int region = search_detail::region_of_man(&refused_bits);
        const int count = search_detail::collect_pushes(list.data(), &refused_bfs);
        EXPECT_EQ(region, square_index(norm_row, norm_col)) << rows[1] << " push " << i;
        EXPECT_EQ(refused_bits, refused_bfs) << rows[1] << " push " << i;
        ++compared;
        if (count == 0) break;
        int box, dest;
        soko_test::random_push(list.data(), count, &seed, &box, &dest);
    }
    return compared;
}

}  // namespace

TEST(SearchRegion, SameSquareAndRefusalsAsTheBreadthFirstSearch) {
    const std::vector<std::vector<std::string>> boards = {
        // Rooms split by boxes; targets, so boxes on and off them.
        {"#########", "#   #   #", "# $ $ $ #", "#  .#.  #", "## $@$ ##", "#  . .  #",
         "#       #", "#########"},
        // Corridors and dead squares (x): pushes refused and dropped.
        {"##########", "#x  #   x#", "# $$  $$ #", "#  #..#  #", "# *  @ * #", "#x      x#",
         "##########"},
        // 16 rows of 8: the area with its border is exactly 128 squares.
        {"########", "#   .  #", "# $    #", "#  ##  #", "#      #", "# $  $ #", "#  #   #",
         "#. # . #", "#    $ #", "#  @   #", "# $  . #", "#   #  #", "#  .   #", "#  $   #",
         "#      #", "########"},
    };
    for (const auto &rows : boards) EXPECT_GT(walk_and_compare(rows, 300), 20) << rows[1];
}

TEST(SearchRegion, AreasOverTheBitsAreNotUsed) {
    // 17 rows of 8: 136 squares with the border.
    std::vector<std::string> rows(17, "#      #");
    rows.front() = rows.back() = "########";
    rows[3][3] = '$';
    rows[5][4] = '.';
    rows[8][2] = '@';
    load(rows);
    search_detail::marks_from_board();
    EXPECT_FALSE(search_detail::area_bits_usable);
}
