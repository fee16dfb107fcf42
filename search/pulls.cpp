// Backward search: one ply is one pull; every position within the limit is
// recorded in the table, which writes the harvested boards. Expanded
// positions keep their pull lists and their children's squares in the memo,
// as in the push search.
#include "hash/keys.h"
#include "hash/tt.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

namespace {

// One neighbour of a man square: walk on, or list the pull of the box there
// away from it, when the square behind the man is free.
template <int DIR>
inline void visit_pull(int s, int32_t d, int32_t *queue, int &tail, int &best, PushCode *list,
                       int &count) {
    constexpr int step = search_detail::DIR_STEP[DIR];
    // Turns a direction round in the order up, right, down, left: left is 3, and (3 + 2) & 3 = 1
    // is right. The code holds the way the box moves.
    constexpr int back = (DIR + 2) & 3;
    const int n = s + step;
    const int32_t code = board[n];
    if (code > CELL_BOX_ON_TARGET) {
        if (man_dist[n] == 0) {
            man_dist[n] = d;
            queue[tail++] = n;
            if (n < best) best = n;
        }
    } else if (code != CELL_WALL) {
        // The box lands on s, which the man has reached, so only the square behind him needs a
        // test. Neither box_allowed nor the locked block rule applies, unlike for pushes.
        if (board[s - step] > CELL_BOX_ON_TARGET)
            list[count++] = static_cast<PushCode>((n << 2) | back);
    }
}

// The same over the push search's square marks.
template <int DIR>
inline void visit_pull_marked(int s, uint32_t stamp, int32_t *queue, int &tail, int &best,
                              PushCode *list, int &count) {
    using namespace search_detail;
    constexpr int step = DIR_STEP[DIR];
    constexpr int back = (DIR + 2) & 3;
    const int n = s + step;
    const uint32_t mark = square_mark[n];
    // Free squares hold 0 or an older stamp until reached. A square already reached holds the
    // stamp itself and falls through both tests.
    if (mark < stamp) {
        square_mark[n] = stamp;
        queue[tail++] = n;
        if (n < best) best = n;
    } else if (mark == MARK_BOX) {
        if (square_mark[s - step] < MARK_BOX) list[count++] = static_cast<PushCode>((n << 2) | back);
    }
}

}  // namespace

namespace search_detail {

// Needs square_mark to match the boxes, and the man's square in man_row and man_col. Leaves the
// region's smallest square in norm_row and norm_col. No pull is refused; the parameter keeps the
// signature of collect_pushes, as memo_record is given either.
int collect_pulls(PushCode *list, uint32_t *refused) {
    const uint32_t stamp = next_mark_stamp();
    int32_t *queue = frontier_rows[0];
    const int start = square_index(man_row, man_col);
    square_mark[start] = stamp;
    int best = start;
    int head = 0, tail = 0, count = 0;
    queue[tail++] = start;
    while (head < tail) {
        const int s = queue[head++];
        visit_pull_marked<DIR_LEFT>(s, stamp, queue, tail, best, list, count);
        visit_pull_marked<DIR_RIGHT>(s, stamp, queue, tail, best, list, count);
        visit_pull_marked<DIR_UP>(s, stamp, queue, tail, best, list, count);
        visit_pull_marked<DIR_DOWN>(s, stamp, queue, tail, best, list, count);
    }
    norm_row = best / GRID_DIM;
    norm_col = best % GRID_DIM;
    *refused = 0;
    return count;
}

}  // namespace search_detail

int gen_pulls(PushCode *list) {
    search_detail::clear_area_dist();
    int32_t *queue = frontier_rows[0];
    const int start = square_index(man_row, man_col);
    // Distances start at 1 because 0 means not reached; a free neighbour of the start gets 2.
    man_dist[start] = 1;
    int best = start;
    int head = 0, tail = 0, count = 0;
    queue[tail++] = start;
    while (head < tail) {
        const int s = queue[head++];
        const int32_t d = man_dist[s] + 1;
        visit_pull<DIR_LEFT>(s, d, queue, tail, best, list, count);
        visit_pull<DIR_RIGHT>(s, d, queue, tail, best, list, count);
        visit_pull<DIR_UP>(s, d, queue, tail, best, list, count);
        visit_pull<DIR_DOWN>(s, d, queue, tail, best, list, count);
    }
    norm_row = best / GRID_DIM;
    norm_col = best % GRID_DIM;
    return count;
}

namespace {

// As push_node: region, count and the ranked boxes come from the parent.
void pull_node(int remaining, int region, int count, const int16_t *parent_boxes, int from,
               int to) {
    using namespace search_detail;
    PushCode *const list = level_list(remaining);
    // hash_key covers only the boxes; with the normalised square added, all man squares of a
    // region share one table entry.
    const uint64_t key = hash_key ^ man_keys[region];
    ++nodes_searched;
    if (tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
        ++hash_cutoffs;
        return;
    }
    // Comes after the table visit, so that positions at the last ply are recorded as well.
    if (remaining <= 0) return;
    int16_t *const boxes = level_boxes[remaining];
    node_ranked_boxes(boxes, parent_boxes, from, to);
    uint16_t *entries = memo_record(list, &count, collect_pulls, boxes);
    const uint32_t generation = memo_generation;
    const uint64_t saved_key = hash_key;
    const uint32_t saved_check = check_key;
    // Start loading what the children look up first.
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int step = DIR_STEP[list[i] & 3];
        const uint64_t child_key = saved_key ^ box_keys[box] ^ box_keys[box + step];
        const uint32_t info = entries != nullptr ? record_info(entries, i) : 0;
        if (info != 0) tt_prefetch(static_cast<uint32_t>(child_key ^ man_keys[info >> 2]));
        // The table goes by the normalised square, known here only from a record, the memo by the
        // man's exact square, two steps from the box's old place.
        memo_prefetch(child_key ^ man_keys[box + 2 * step]);
    }
    PushCode *const child_list = level_list(remaining - 1);
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int step = DIR_STEP[list[i] & 3];
        // Code 181 is box 45 pulled right (45 * 4 + 1): the box goes to 46, where the man stood,
        // and the man to 47.
        const int dest = box + step;
        const int to = dest + step;
        const int32_t box_code = board[box];
        const int32_t dest_code = board[dest];
        hash_key = saved_key ^ box_keys[box] ^ box_keys[dest];
        check_key = saved_check ^ check_box[box] ^ check_box[dest];
        man_row = to / GRID_DIM;
        man_col = to % GRID_DIM;
        // Adding 2 lifts the box and keeps the target: box becomes floor, box on target becomes
        // target. Subtracting 2 is the reverse.
        board[box] = box_code + 2;
        board[dest] = dest_code - 2;
        // The marks must follow the board, as collect_pulls reads only the marks.
        mark_push(box, dest);
        // An earlier child's search may have changed memo_generation. The record is then given up,
        // and the remaining pulls find their squares by collect_pulls.
        if (entries != nullptr && memo_generation != generation) entries = nullptr;
        const uint32_t info = entries != nullptr ? record_info(entries, i) : 0;
        int child_region;
        // Stays -1 when the square is known, which puts off making the child's list until the
        // table has let the child through.
        int child_count = -1;
        if (info != 0) {
            child_region = static_cast<int>(info >> 2);
        } else {
            uint32_t none;
            child_count = collect_pulls(child_list, &none);
            child_region = square_index(norm_row, norm_col);
            if (entries != nullptr) set_record_info(entries, i, child_region, 0);
        }
        pull_node(remaining - 1, child_region, child_count, boxes, box, dest);
        // The next pull needs the parent's boxes, marks and keys again. man_row and man_col are
        // left, as each pull sets them anew.
        mark_unpush(box, dest);
        board[box] = box_code;
        board[dest] = dest_code;
        hash_key = saved_key;
        check_key = saved_check;
    }
}

}  // namespace

void search_pulls(int remaining) {
    using namespace search_detail;
    if (push_pool == nullptr) size_push_lists();
    memo_prepare(MEMO_PULLS);
    // Has to come before collect_pulls, which would otherwise walk by the marks of an earlier
    // board.
    marks_from_board();
    uint32_t none;
    const int count = collect_pulls(level_list(remaining), &none);
    pull_node(remaining, square_index(norm_row, norm_col), count, nullptr, 0, 0);
}

}  // namespace soko
