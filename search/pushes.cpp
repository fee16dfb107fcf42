// Push-optimal search: one ply is one push; the man's walks cost nothing and
// are traced only for the solution found.
//
// Most nodes of an iteration are positions met before, in this iteration or
// an earlier one, with the man on the same square, and most of them are then
// cut off by the table. What a node needs from the man's breadth-first
// search (the normalised square, the number of pushes the locked block rule
// refuses, and the list of pushes) depends only on the boxes and the man's
// square. So an expanded position keeps its list in the memo, and beside each
// push what the child's search gave: met again, the position skips its
// breadth-first search and so do those of its children, whose table buckets
// are then loaded before they are visited. Nodes, lookups and counts are
// those of the plain search.
#include "hash/keys.h"
#include "hash/tt.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

namespace {

using namespace search_detail;

constexpr char PUSH_CHAR[4] = {'U', 'R', 'D', 'L'};

// The push from box to dest in direction dir is on the board; the man stands
// where the rest of the solution starts. Writes the walk from box to there
// and the push letter, and takes the push back.
void write_success(int box, int dest, int dir, int32_t dest_code) {
    const int target = square_index(man_row, man_col);
    if (target != box) {
        man_row = norm_row = box / GRID_DIM;
        man_col = norm_col = box % GRID_DIM;
        normalise_man(board, last_row, last_col, &norm_row, &norm_col);
        trace_walk(target / GRID_DIM, target % GRID_DIM);
    }
    board[box] -= 2;
    board[dest] = dest_code;
    solution[solution_pos--] = PUSH_CHAR[dir];
    const int from = box - DIR_STEP[dir];
    man_row = from / GRID_DIM;
    man_col = from % GRID_DIM;
}

// The node the parent has just pushed to, whose normalised square (region)
// it has found and whose refused pushes it has counted; count >= 0 when the
// node's list was made into its level's list on the way. For compact memo
// entries: the parent's boxes in square order and the push from, to (null at
// the root).
int push_node(int remaining, int region, int count, const int16_t *parent_boxes, int from,
              int to) {
    PushCode *const list = level_list(remaining);
    const uint64_t key = hash_key ^ man_keys[region];
    ++nodes_searched;
    if (tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
        ++hash_cutoffs;
        return 0;
    }
    const uint64_t saved_key = hash_key;
    const uint32_t saved_check = check_key;
    const int32_t saved_on_target = boxes_on_target;
    if (remaining <= 0) {
        // Only a push that completes the board is made at the last ply.
        if (saved_on_target != box_count_less_one) return 0;
        if (count < 0) {
            uint32_t again;  // counted when the node was met
            count = collect_pushes(list, &again);
        }
        for (int i = 0; i < count; ++i) {
            const int box = list[i] >> 2;
            const int dir = list[i] & 3;
            const int dest = box + DIR_STEP[dir];
            if (board[box] == CELL_BOX && board[dest] == CELL_TARGET) {
                board[box] = CELL_FLOOR;
                board[dest] = CELL_BOX_ON_TARGET;
                man_row = box / GRID_DIM;
                man_col = box % GRID_DIM;
                write_success(box, dest, dir, CELL_TARGET);
                return 1;
            }
        }
        return 0;
    }
    // The record holds, beside each push, its child's square and refusals
    // once the child has been met; null when there is none.
    int16_t *const boxes = level_boxes[remaining];
    node_ranked_boxes(boxes, parent_boxes, from, to);
    uint16_t *entries = memo_record(list, &count, collect_pushes, boxes);
    const uint32_t generation = memo_generation;
    // Start loading what the children look up first: the table bucket of a
    // child already known, and its memo line.
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int dest = box + DIR_STEP[list[i] & 3];
        const uint64_t child_key = saved_key ^ box_keys[box] ^ box_keys[dest];
        const uint32_t info = entries != nullptr ? record_info(entries, i) : 0;
        if (info != 0) tt_prefetch(static_cast<uint32_t>(child_key ^ man_keys[info >> 2]));
        memo_prefetch(child_key ^ man_keys[box]);
    }
    PushCode *const child_list = level_list(remaining - 1);
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int dir = list[i] & 3;
        const int dest = box + DIR_STEP[dir];
        const int32_t box_code = board[box];
        const int32_t dest_code = board[dest];
        hash_key = saved_key ^ box_keys[box] ^ box_keys[dest];
        man_row = box / GRID_DIM;
        man_col = box % GRID_DIM;
        board[box] = box_code + 2;
        board[dest] = dest_code - 2;
        if (dest_code == CELL_TARGET) {
            if (box_code == CELL_BOX && ++boxes_on_target >= box_count) {
                boxes_on_target = saved_on_target;
                hash_key = saved_key;
                write_success(box, dest, dir, dest_code);
                return 1;
            }
        } else if (box_code == CELL_BOX_ON_TARGET) {
            --boxes_on_target;
        }
        check_key = saved_check ^ check_box[box] ^ check_box[dest];
        mark_push(box, dest);
        if (entries != nullptr && memo_generation != generation) entries = nullptr;
        const uint32_t info = entries != nullptr ? record_info(entries, i) : 0;
        int child_region;
        int child_count = -1;
        if (info != 0) {
            child_region = static_cast<int>(info >> 2);
            locked_block_cutoffs += info & 3;
        } else {
            // The child's list is made only if it is expanded.
            uint32_t refused;
            if (area_bits_usable) {
                child_region = region_of_man(&refused);
            } else {
                child_count = collect_pushes(child_list, &refused);
                child_region = square_index(norm_row, norm_col);
            }
            locked_block_cutoffs += refused;
            if (entries != nullptr) set_record_info(entries, i, child_region, refused);
        }
        if (push_node(remaining - 1, child_region, child_count, boxes, box, dest)) {
            mark_unpush(box, dest);
            boxes_on_target = saved_on_target;
            hash_key = saved_key;
            check_key = saved_check;
            write_success(box, dest, dir, dest_code);
            return 1;
        }
        mark_unpush(box, dest);
        board[box] = box_code;
        board[dest] = dest_code;
        hash_key = saved_key;
        check_key = saved_check;
        boxes_on_target = saved_on_target;
    }
    return 0;
}

}  // namespace

int search_pushes(int remaining) {
    using namespace search_detail;
    if (push_pool == nullptr) size_push_lists();
    memo_prepare(MEMO_PUSHES);
    marks_from_board();
    uint32_t refused;
    const int count = collect_pushes(level_list(remaining), &refused);
    locked_block_cutoffs += refused;
    return push_node(remaining, square_index(norm_row, norm_col), count, nullptr, 0, 0);
}

}  // namespace soko
