// The targets' rooms: each set of targets that touch one another, and the
// fewest pushes that fill it, whatever stands outside.
#pragma once

#include <cstdint>

namespace soko {
namespace bound_detail {

// A room of at most ROOM_MAX targets has a table of what filling it costs;
// a larger one counts one push for each of its empty targets.
constexpr int ROOM_MAX = 16;

// For the prepared board, right after its distances; 1 when out of memory.
int rooms_prepare();
// The bound of the boxes as box_square holds them: the pushes of each box
// off the targets until it stands one push from one, with what the rooms
// still cost (0 when the board has more targets than boxes).
int rooms_bound();
// Rooms with a table, and the bounds they raised.
extern int room_tables;
extern uint64_t room_raises;

}  // namespace bound_detail
}  // namespace soko
