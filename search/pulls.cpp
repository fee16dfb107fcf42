// Backward search: one ply is one pull; every position within the limit is
// recorded in the table, which writes the harvested boards. Positions met
// again take their normalised square and pull list from the memo, as in the
// push search.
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

void pull_node(int remaining) {
    using namespace search_detail;
    PushCode *const list = level_list(remaining);
    MemoEntry *entry;
    int count;
    const int region = memo_node_region<collect_pulls>(list, &entry, &count);
    const uint64_t key = hash_key ^ man_keys[region];
    ++nodes_searched;
    if (tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
        ++hash_cutoffs;
        return;
    }
    if (remaining <= 0) return;
    count = memo_list(entry, list, count, collect_pulls);
    const uint64_t saved_key = hash_key;
    const uint32_t saved_check = check_key;
    // Start loading what the children look up first.
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int step = DIR_STEP[list[i] & 3];
        __builtin_prefetch(&memo_line(saved_key ^ box_keys[box] ^ box_keys[box + step] ^
                                      man_keys[box + 2 * step]));
    }
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int step = DIR_STEP[list[i] & 3];
        const int dest = box + step;
        const int to = dest + step;
        const int32_t box_code = board[box];
        const int32_t dest_code = board[dest];
        hash_key = saved_key ^ box_keys[box] ^ box_keys[dest];
        check_key = saved_check ^ check_box[box] ^ check_box[dest];
        man_row = to / GRID_DIM;
        man_col = to % GRID_DIM;
        board[box] = box_code + 2;
        board[dest] = dest_code - 2;
        mark_push(box, dest);
        pull_node(remaining - 1);
        mark_unpush(box, dest);
        board[box] = box_code;
        board[dest] = dest_code;
        hash_key = saved_key;
        check_key = saved_check;
    }
}

}  // namespace

void search_pulls(int remaining) {
    if (search_detail::push_pool == nullptr) size_push_lists();
    search_detail::memo_prepare(search_detail::MEMO_PULLS);
    search_detail::marks_from_board();
    pull_node(remaining);
}

}  // namespace soko
