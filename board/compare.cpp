// Board comparison: the compare board is read and saved first, then the main
// board; the saved copy is turned and mirrored through the eight candidates and
// each is checked against the main board.
#include "board/compare.h"

#include <cstdio>

#include "board/board.h"
#include "board/prepare.h"
#include "board/reader.h"
#include "common/settings.h"

namespace soko {

namespace {

// The compare board's copy, and the grid the candidates alternate with.
SavedBoard saved;
int32_t work_grid[GRID_SIZE];

constexpr const char *CANDIDATE_TEXT[8] = {
    "",
    "rotated 90 degrees clockwise ",
    "rotated 180 degrees clockwise ",
    "rotated 270 degrees clockwise ",
    "rotated 270 degrees clockwise and mirrored along the vertical axis ",
    "mirrored along the vertical axis ",
    "rotated 90 degrees clockwise and mirrored along the vertical axis ",
    "rotated 180 degrees clockwise and mirrored along the vertical axis ",
};

// Reads and prepares one board as the solver does, then normalises the man
// and prints the board when asked.
int load_board(const char *path, long number, int verbose, int print_flag) {
    if (read_board(path, number) != 0) return 1;
    floor_count -= prune_unreachable(verbose);
    shift_board(verbose);
    norm_row = man_row;
    norm_col = man_col;
    normalise_man(board, last_row, last_col, &norm_row, &norm_col);
    if (print_flag) {
        print_board(0);
        printf("New man position is (%d, %d) !\n", norm_row, norm_col);
    }
    return 0;
}

// Reverses every row of src, frame included, into dst; rows stay.
void mirror_grid(const int32_t *src, int32_t *dst, int rows, int cols, int *man_c) {
    for (int r = 0; r <= rows + 1; ++r)
        for (int c = 0; c <= cols + 1; ++c)
            dst[square_index(r, cols + 1 - c)] = src[square_index(r, c)];
    *man_c = cols + 1 - *man_c;
}

int different() {
    printf("The two boards are different !\n");
    return 0;
}

}  // namespace

void rotate_grid(const int32_t *src, int32_t *dst, int *rows, int *cols, int *man_r, int *man_c) {
    const int R = *rows;
    const int W = *cols;
    for (int r = 0; r <= R + 1; ++r)
        for (int c = 0; c <= W + 1; ++c)
            dst[square_index(c, R + 1 - r)] = src[square_index(r, c)];
    // The part of the old area outside the new one, which normalise_man
    // would not clear.
    if (W > R) {
        for (int r = 1; r <= R; ++r)
            for (int c = R + 1; c <= W; ++c) man_dist[square_index(r, c)] = 0;
    } else if (W < R) {
        for (int r = W + 1; r <= R; ++r)
            for (int c = 1; c <= W; ++c) man_dist[square_index(r, c)] = 0;
    }
    const int m = *man_r;
    *rows = W;
    *cols = R;
    *man_r = *man_c;
    *man_c = R + 1 - m;
}

int grids_equal(const int32_t *grid, int rows, int cols, int man_r, int man_c) {
    if (verbose) {
        printf("\nChecking equal to:\n");
        print_grid(grid, rows, cols, man_r, man_c);
    }
    if (rows != last_row || cols != last_col || man_r != norm_row || man_c != norm_col) return 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c)
            if (grid[square_index(r, c)] != board[square_index(r, c)]) return 0;
    return 1;
}

int compare_boards(const char *compare_path, long compare_number, const char *path,
                   long number, int verbose_flag, int print_flag) {
    // grids_equal reads the global; keep it in step with what was asked here.
    verbose = verbose_flag;

    if (load_board(compare_path, compare_number, verbose_flag, print_flag) != 0) return 1;

    const int R = last_row;
    const int W = last_col;
    for (int r = 0; r <= R + 1; ++r)
        for (int c = 0; c <= W + 1; ++c) saved.grid[square_index(r, c)] = board[square_index(r, c)];
    saved.rows = R;
    saved.cols = W;
    saved.man_r = norm_row;
    saved.man_c = norm_col;
    saved.floor_count = floor_count;
    saved.target_count = target_count;
    saved.box_count = box_count;
    saved.boxes_on_target = boxes_on_target;

    // The reader writes only the cells of the board lines and the pruning
    // needs man_dist clear, so empty both over the first board's area.
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            board[square_index(r, c)] = CELL_WALL;
            man_dist[square_index(r, c)] = 0;
        }

    if (load_board(path, number, verbose_flag, print_flag) != 0) return 1;

    if (floor_count != saved.floor_count || target_count != saved.target_count ||
        box_count != saved.box_count || boxes_on_target != saved.boxes_on_target)
        return different();
    if (!((R == last_row && W == last_col) || (R == last_col && W == last_row))) return different();

    int32_t *grids[2] = {saved.grid, work_grid};
    int current = 0;
    int rows = saved.rows;
    int cols = saved.cols;
    int man_r = saved.man_r;
    int man_c = saved.man_c;
    for (int k = 0; k < 8; ++k) {
        if (k > 0) {
            if (k == 4)
                mirror_grid(grids[current], grids[1 - current], rows, cols, &man_c);
            else
                rotate_grid(grids[current], grids[1 - current], &rows, &cols, &man_r, &man_c);
            current = 1 - current;
            normalise_man(grids[current], rows, cols, &man_r, &man_c);
        }
        if (grids_equal(grids[current], rows, cols, man_r, man_c)) {
            printf("The board is equal to the compare board %s!\n", CANDIDATE_TEXT[k]);
            return 0;
        }
    }
    return different();
}

}  // namespace soko
