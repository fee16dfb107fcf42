// The board grid, its cell codes and the scalars that describe the level.
// Every other module works on these globals in place.
#pragma once

#include <cstdint>
#include <cstdio>

namespace soko {

constexpr int GRID_DIM = 128;                  // cells per row and rows per grid
constexpr int GRID_SIZE = GRID_DIM * GRID_DIM;  // square index is row * 128 + column
constexpr int MAX_BOARD_DIM = 126;             // board lines and characters per line

// Cell codes. Above 2 is free, 1 or 2 is a box, 2 or 4 is a target;
// a box leaving a square adds 2, a box arriving subtracts 2.
constexpr int32_t CELL_WALL = 0;
constexpr int32_t CELL_BOX = 1;
constexpr int32_t CELL_BOX_ON_TARGET = 2;
constexpr int32_t CELL_FLOOR = 3;
constexpr int32_t CELL_TARGET = 4;

// Neighbour offsets in the flat grid.
constexpr int STEP_LEFT = -1;
constexpr int STEP_RIGHT = 1;
constexpr int STEP_UP = -GRID_DIM;
constexpr int STEP_DOWN = GRID_DIM;

constexpr int square_index(int row, int col) { return row * GRID_DIM + col; }

// A breadth-first layer can never hold more squares than the grid has, so the
// frontier lists are sized for the whole grid and need no guard.
constexpr int FRONTIER_CAPACITY = GRID_SIZE;

// Grids, stored row after row; all start zero-filled.
extern int32_t board[GRID_SIZE];
extern int32_t box_allowed[GRID_SIZE];
extern int32_t man_dist[GRID_SIZE];

// Frontier lists shared by every breadth-first search of the man: two pairs
// (rows, columns), one for the current layer and one for the next.
extern int32_t frontier_rows[2][FRONTIER_CAPACITY];
extern int32_t frontier_cols[2][FRONTIER_CAPACITY];

// Scalars beside the board.
extern int32_t man_row, man_col;
extern int32_t first_row, last_row, first_col, last_col;
extern int32_t row_count, max_width;
extern int32_t box_count, boxes_on_target, target_count, floor_count;
extern int32_t box_count_less_one;

// Normalised man square: the top-most, then left-most square he can reach.
extern int32_t norm_row, norm_col;
// Puts the man of the grid (rows by cols, board codes) on the normalised
// square of his area; uses man_dist and the first frontier list.
void normalise_man(const int32_t *grid, int rows, int cols, int32_t *row, int32_t *col);

// Text form. plain 1: bare board and an empty line; plain 0: row and column numbers.
void print_board(int plain);
void print_grid(const int32_t *grid, int rows, int cols, int man_r, int man_c);
// Writes the board (border included) to a new text file; 0 on success, 1 on failure.
int write_board_file(const char *path);

}  // namespace soko
