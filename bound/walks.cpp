// The man's walks (walks.h).
#include "bound/walks.h"

namespace soko {
namespace bound_detail {

uint32_t walk_stamp[GRID_SIZE];
uint32_t walk_mark = 0;
int32_t walk_length[GRID_SIZE];
int8_t walk_last[GRID_SIZE];
int32_t walk_queue[GRID_SIZE];

int walks_from(int man, const int (&order)[4]) {
    return walk_squares(man, order, [](int, int, unsigned, unsigned) {});
}

}  // namespace bound_detail
}  // namespace soko
