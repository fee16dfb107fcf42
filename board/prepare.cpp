// Preparation: unreachable squares become wall, the board moves to the
// top-left corner, and the squares where a box would be lost are marked.
#include "board/prepare.h"

#include <cstdio>

#include "board/board.h"

namespace soko {

// Walks outward from the man layer by layer, passing through boxes as if they were floor, so only
// walls cut a square off. man_dist must be 0 over the board on entry, since a non-zero entry
// counts as visited; the distances stay in it afterwards. Box and target counts are corrected
// here, but floor_count is left to the caller, which subtracts the return value as load_board
// does.
int prune_unreachable(int verbose) {
    int cur = 0;
    int cur_len = 1;
    frontier_rows[0][0] = man_row;
    frontier_cols[0][0] = man_col;
    // Distances start at 1 because 0 means not reached; otherwise the walk would enter the man's
    // own square again.
    man_dist[square_index(man_row, man_col)] = 1;
    int dist = 1;
    static constexpr int DR[4] = {0, 0, -1, 1};  // left, right, up, down
    static constexpr int DC[4] = {-1, 1, 0, 0};
    while (cur_len > 0) {
        int next = 1 - cur;
        int next_len = 0;
        for (int i = 0; i < cur_len; ++i) {
            int r = frontier_rows[cur][i], c = frontier_cols[cur][i];
            for (int k = 0; k < 4; ++k) {
                int nr = r + DR[k], nc = c + DC[k];
                int s = square_index(nr, nc);
                // Cells that no board line has filled are 0, the wall code, so the walk also stops
                // there if the outer wall has a gap.
                if (man_dist[s] == 0 && board[s] != CELL_WALL) {
                    man_dist[s] = dist + 1;
                    frontier_rows[next][next_len] = nr;
                    frontier_cols[next][next_len] = nc;
                    ++next_len;
                }
            }
        }
        if (next_len == 0) break;
        cur = next;
        cur_len = next_len;
        ++dist;
    }
    // dist is the mark of the last layer, one more than its steps: a corridor of three squares is
    // marked 1, 2, 3 and reports 2.
    if (verbose == 1) printf("Maximum distance from start pos = %d !\n", dist - 1);

    // Counts just what the reader put in floor_count: plain floor and boxes off target. Squares
    // with a target were never counted there, so they must not be subtracted.
    int removed = 0;
    for (int r = first_row; r <= last_row; ++r) {
        for (int c = first_col; c <= last_col; ++c) {
            int s = square_index(r, c);
            if (man_dist[s] != 0 || board[s] == CELL_WALL) continue;
            switch (board[s]) {
                case CELL_FLOOR: ++removed; break;
                case CELL_TARGET:
                    printf("Warning: Removing unreachable target at (%d, %d) !\n", r, c);
                    --target_count;
                    break;
                case CELL_BOX:
                    printf("Warning: Removing unreachable box at (%d, %d) !\n", r, c);
                    --box_count;
                    ++removed;
                    break;
                case CELL_BOX_ON_TARGET:
                    printf("Warning: Removing unreachable box on target at (%d, %d) !\n", r, c);
                    --box_count;
                    --target_count;
                    --boxes_on_target;
                    break;
                default: break;
            }
            board[s] = CELL_WALL;
        }
    }
    return removed;
}

// Shrinks the area to the open squares, then moves it so that row 0 and column 0 remain as a wall
// frame. At least one square, such as the man's, must be open, or r0 and c0 keep their starting
// values. man_dist is not moved with the board, so its values inside the new area are stale until
// a search clears them.
void shift_board(int verbose) {
    int r0 = 0, r1 = 0, c0 = 9999999, c1 = 0;
    for (int r = first_row; r <= last_row; ++r) {
        for (int c = first_col; c <= last_col; ++c) {
            if (board[square_index(r, c)] == CELL_WALL) continue;
            if (r0 == 0) r0 = r;
            r1 = r;
            if (c < c0) c0 = c;
            if (c > c1) c1 = c;
        }
    }
    first_row = r0;
    last_row = r1;
    first_col = c0;
    last_col = c1;
    if (r0 <= 1 && c0 <= 1) return;

    // With r0 3 and r1 8, up is 2: rows 3 to 8 become 1 to 6, and rows 7 and 8 are cleared below.
    int up = r0 - 1, left = c0 - 1;
    // Every cell moves up and to the left, so copying top to bottom and left
    // to right never overwrites a cell before it has been copied.
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            board[square_index(r - up, c - left)] = board[square_index(r, c)];
    // Clear what the moved rectangle no longer covers, in both grids, so that
    // both are 0 everywhere outside the new area in use.
    for (int r = r1 - up + 1; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) board[square_index(r, c)] = man_dist[square_index(r, c)] = 0;
    for (int r = r0; r <= r1; ++r)
        for (int c = c1 - left + 1; c <= c1; ++c)
            board[square_index(r, c)] = man_dist[square_index(r, c)] = 0;

    // The man and the recorded extents must move by the same amounts, or they would point at the
    // old position.
    man_row -= up;
    row_count -= up;
    last_row -= up;
    man_col -= left;
    max_width -= left;
    last_col -= left;
    if (verbose == 1) printf("Moved the board %d up and %d left !\n", up, left);
    first_row = 1;
    first_col = 1;
}

namespace {
// Both ends are included; from lies beyond to when two walls touch, and then nothing is cleared.
void clear_allowed(int from, int to, int stride) {
    for (int s = from; s <= to; s += stride) box_allowed[s] = 0;
}
}  // namespace

// The row pass writes every open square, and the column pass then takes more away, so their order
// matters. The column pass starts at row 1, column 1, which expects shift_board to have run. Boxes
// are treated as the square beneath them, so where they stand does not change the result.
void mark_box_allowed() {
    // Rows: a segment walled above (or below) along its whole length without a
    // target holds a box forever; so does a corner.
    for (int r = first_row; r <= last_row; ++r) {
        int seg = first_col;
        bool wall_above = true, wall_below = true;
        // Goes one column past the area and treats it as wall, so that the last segment is closed
        // too.
        for (int c = first_col; c <= last_col + 1; ++c) {
            int s = square_index(r, c);
            int32_t cell = c <= last_col ? board[s] : CELL_WALL;
            if (cell == CELL_FLOOR || cell == CELL_BOX) {
                bool vert = board[s + STEP_UP] == CELL_WALL || board[s + STEP_DOWN] == CELL_WALL;
                bool horiz = board[s + STEP_LEFT] == CELL_WALL || board[s + STEP_RIGHT] == CELL_WALL;
                box_allowed[s] = (vert && horiz) ? 0 : 1;
                // One opening on a side clears the flag for the whole segment, since a box could
                // be pushed away from the wall there.
                if (board[s + STEP_UP] != CELL_WALL) wall_above = false;
                if (board[s + STEP_DOWN] != CELL_WALL) wall_below = false;
            } else if (cell == CELL_TARGET || cell == CELL_BOX_ON_TARGET) {
                box_allowed[s] = 1;
                wall_above = wall_below = false;
            } else {
                // With walls at columns 1 and 6 and floor from 2 to 5 walled above throughout,
                // reaching column 6 clears 2 to 5.
                if (wall_above || wall_below) clear_allowed(square_index(r, seg), s - 1, 1);
                seg = c + 1;
                wall_above = wall_below = true;
            }
        }
    }
    // Columns: the same along walls to the left or right.
    for (int c = 1; c <= last_col; ++c) {
        int seg = 1;
        bool wall_left = true, wall_right = true;
        for (int r = 1; r <= last_row + 1; ++r) {
            int s = square_index(r, c);
            int32_t cell = r <= last_row ? board[s] : CELL_WALL;
            // Nothing is set to 1 for plain floor here, because that would undo what the row pass
            // cleared.
            if (cell == CELL_FLOOR || cell == CELL_BOX) {
                if (board[s + STEP_LEFT] != CELL_WALL) wall_left = false;
                if (board[s + STEP_RIGHT] != CELL_WALL) wall_right = false;
            } else if (cell == CELL_TARGET || cell == CELL_BOX_ON_TARGET) {
                box_allowed[s] = 1;
                wall_left = wall_right = false;
            } else {
                if (wall_left || wall_right) clear_allowed(square_index(seg, c), s - GRID_DIM, GRID_DIM);
                seg = r + 1;
                wall_left = wall_right = true;
            }
        }
    }
}

}  // namespace soko
