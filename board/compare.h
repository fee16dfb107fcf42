// Board comparison under the eight rotations and mirrorings.
#pragma once

#include <cstdint>

namespace soko {

struct SavedBoard {
    int32_t grid[128 * 128];
    int rows, cols;
    int man_r, man_c;  // normalised man square
    int32_t floor_count, target_count, box_count, boxes_on_target;
};

// 1 when either board cannot be read, else 0 after one verdict line.
int compare_boards(const char *compare_path, long compare_number, const char *path,
                   long number, int verbose, int print_flag);
// 1 when the candidate equals board with its area and normalised man square.
int grids_equal(const int32_t *grid, int rows, int cols, int man_r, int man_c);
// A quarter turn clockwise of src into dst; updates rows, cols and the man square.
void rotate_grid(const int32_t *src, int32_t *dst, int *rows, int *cols, int *man_r, int *man_c);

}  // namespace soko
