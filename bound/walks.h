// The man's shortest walks from his square, breadth first over the free
// squares: the pruned moves search and the second search list their pushes
// along them and write the walks of their solutions.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "search/internal.h"

namespace soko {
namespace bound_detail {

// Length of the walk to each square reached and the direction of its last
// step, valid where walk_stamp is the current mark; walk_queue holds the
// squares reached in order of distance.
extern uint32_t walk_stamp[GRID_SIZE];
extern uint32_t walk_mark;
extern int32_t walk_length[GRID_SIZE];
extern int8_t walk_last[GRID_SIZE];
extern int32_t walk_queue[GRID_SIZE];

// The walks from man, the directions of each square tried in `order`, which
// decides the walk to each square among its shortest ones; returns how many
// squares were reached.
int walks_from(int man, const int (&order)[4]);

}  // namespace bound_detail
}  // namespace soko
