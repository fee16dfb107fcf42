// Deadlock patterns of two and three boxes near each other, found at
// start-up and tested after each push against the pushed box's window.
#pragma once

#include <cstdint>

namespace soko {
namespace bound_detail {

// The patterns of the prepared board (its walls, targets and
// box_allowed); 1 when out of memory.
int patterns_prepare();
// 1 when the box just pushed onto dest completes a dead pattern with boxes
// of its window (the position is dead).
bool pattern_dead(int dest);

// What the preparation found, and the children cut by a pattern.
extern int pattern_pairs, pattern_triples;
extern uint64_t pattern_cutoffs;

}  // namespace bound_detail
}  // namespace soko
