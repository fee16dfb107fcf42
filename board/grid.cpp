// The board grids and scalars.
#include "board/board.h"

namespace soko {

int32_t board[GRID_SIZE];
int32_t box_allowed[GRID_SIZE];
int32_t man_dist[GRID_SIZE];
int32_t frontier_rows[2][FRONTIER_CAPACITY];
int32_t frontier_cols[2][FRONTIER_CAPACITY];

// first_col starts above every real column so the first open square lowers it; first_row 0 means
// no open square yet. read_board restores these same values.
int32_t man_row = -1, man_col = -1;
int32_t first_row = 0, last_row = 0, first_col = 9999999, last_col = 0;
int32_t row_count = 0, max_width = 0;
int32_t box_count = 0, boxes_on_target = 0, target_count = 0, floor_count = 0;
int32_t box_count_less_one = 0;

}  // namespace soko
