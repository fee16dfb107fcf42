// The memo's records: found again with their moves and what was learnt of
// the children, also after the lines in use double; boxes ranked in square
// order as they are pushed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search/internal.h"
#include "test_search_board.h"

using namespace soko;
using namespace soko_test;

namespace {

struct Position {
    std::vector<int32_t> grid;
    int man;
    uint64_t key;
    uint32_t check;
    std::vector<PushCode> codes;
    bool learnt = false;  // of its first child
};

std::vector<int16_t> sorted_boxes() {
    std::vector<int16_t> boxes;
    for (int s = 0; s < GRID_SIZE; ++s)
        if (board[s] == CELL_BOX || board[s] == CELL_BOX_ON_TARGET) boxes.push_back(static_cast<int16_t>(s));
    return boxes;
}

void put(const Position &p) {
    std::copy(p.grid.begin(), p.grid.end(), board);
    man_row = p.man / GRID_DIM;
    man_col = p.man % GRID_DIM;
    hash_key = p.key;
    search_detail::check_key = p.check;
    search_detail::marks_from_board();
}

// Positions met by random pushes from the start (a fixed sequence, from the
// start again after 12 pushes or none possible), each once.
std::vector<Position> positions(int wanted) {
    std::vector<Position> out;
    std::vector<PushCode> list(push_list_size);
    const Position start{std::vector<int32_t>(board, board + GRID_SIZE), square_index(man_row, man_col),
                         hash_key, search_detail::check_key, {}};
    uint32_t seed = 99;
    for (int i = 0; i < 20 * wanted && static_cast<int>(out.size()) < wanted; ++i) {
        if (i % 12 == 0) put(start);
        uint32_t refused;
        const int count = search_detail::collect_pushes(list.data(), &refused);
        Position p{std::vector<int32_t>(board, board + GRID_SIZE), square_index(man_row, man_col),
                   hash_key, search_detail::check_key, std::vector<PushCode>(list.begin(), list.begin() + count)};
        bool seen = false;
        for (const Position &q : out) seen = seen || (q.key == p.key && q.man == p.man);
        if (!seen) out.push_back(p);
        if (count == 0) {
            put(start);
            continue;
        }
        seed = seed * 1103515245u + 12345u;
        const PushCode code = list[(seed >> 16) % count];
        const int box = code >> 2, dest = box + search_detail::DIR_STEP[code & 3];
        board[box] += 2;
        board[dest] -= 2;
        hash_key ^= box_keys[box] ^ box_keys[dest];
        search_detail::check_key ^= search_detail::check_box[box] ^ search_detail::check_box[dest];
        search_detail::mark_push(box, dest);
        man_row = box / GRID_DIM;
        man_col = box % GRID_DIM;
    }
    return out;
}

const std::vector<std::string> ROOMS = {
    "#########", "#   #   #", "# $ $ $ #", "#  .#.  #", "## $@$ ##", "#  . .  #",
    "#       #", "#########"};

}  // namespace

TEST(SearchMemo, RecordsKeepTheirMovesAndChildrenThroughDoublings) {
    load(ROOMS);
    search_detail::memo_prepare(search_detail::MEMO_PUSHES);
    ASSERT_EQ(search_detail::memo_entry_halves, 1);
    // From 2 lines to 128: six doublings while the records come in.
    search_detail::set_memo_limits(1, 7);
    search_detail::memo_prepare(search_detail::MEMO_PUSHES);
    std::vector<Position> all = positions(150);
    ASSERT_GT(all.size(), 100u);
    std::vector<PushCode> list(push_list_size);
    for (Position &p : all) {
        put(p);
        const std::vector<int16_t> boxes = sorted_boxes();
        int count = -1;
        uint16_t *entries = search_detail::memo_record(list.data(), &count, search_detail::collect_pushes,
                                                       boxes.data());
        ASSERT_EQ(count, static_cast<int>(p.codes.size()));
        // The first child learnt: its square is the man's, refusals 2. (A
        // record that a doubling moved at once is not returned.)
        if (entries != nullptr && count > 0) {
            search_detail::set_record_info(entries, 0, p.man, 2);
            p.learnt = true;
        }
    }
    EXPECT_EQ(search_detail::memo_lines, 128u);
    int found = 0;
    for (const Position &p : all) {
        put(p);
        const std::vector<int16_t> boxes = sorted_boxes();
        // A list that is not the position's own shows whether the record was used.
        int count = -1;
        uint16_t *entries = search_detail::memo_record(
            list.data(), &count, [](PushCode *, uint32_t *) { return 0; }, boxes.data());
        if (count == 0 && !p.codes.empty()) continue;  // lost in a full pair: made again
        ++found;
        ASSERT_NE(entries, nullptr);
        EXPECT_EQ(std::vector<PushCode>(list.begin(), list.begin() + count), p.codes);
        if (count > 0) {
            EXPECT_EQ(search_detail::record_info(entries, 0),
                      p.learnt ? search_detail::child_info(p.man, 2) : 0u);
        }
        for (int i = 1; i < count; ++i) EXPECT_EQ(search_detail::record_info(entries, i), 0u);
    }
    EXPECT_GT(found, static_cast<int>(all.size()) * 9 / 10);
}

TEST(SearchMemo, RankedBoxesFollowThePushes) {
    load(ROOMS);
    std::vector<int16_t> before(search_detail::MAX_RANKED_BOXES), after(search_detail::MAX_RANKED_BOXES);
    search_detail::memo_ranked_boxes(before.data());
    std::vector<PushCode> list(push_list_size);
    search_detail::marks_from_board();
    uint32_t seed = 7;
    for (int i = 0; i < 200; ++i) {
        uint32_t refused;
        const int count = search_detail::collect_pushes(list.data(), &refused);
        if (count == 0) break;
        int box, dest;
        soko_test::random_push(list.data(), count, &seed, &box, &dest);
        search_detail::move_ranked_box(before.data(), after.data(), box, dest);
        const std::vector<int16_t> expected = sorted_boxes();
        ASSERT_EQ(std::vector<int16_t>(after.begin(), after.begin() + box_count), expected) << i;
        before = after;
    }
}
