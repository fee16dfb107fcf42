// Corral deadlocks: the boxes of a corral's fence that can never all reach
// targets from where the man stands, every other box taken off.
#pragma once

#include <cstdint>

namespace soko {
namespace bound_detail {

// Positions found dead so; whether the search is made (settable for tests).
extern uint64_t corral_dead_cutoffs;
extern bool corral_search;

// Whether the count fence boxes of the corral numbered id (its squares
// marked id in corral) make the position dead, the man at man or anywhere
// else in his region: the verdicts are kept by that square.
bool corral_dead(const int32_t *fence, int count, const uint32_t *corral, uint32_t id, int man);
// The same for every corral beside a box, the man's squares those where
// reached holds mark (the moves mode's walks), man one of them; true when
// one is dead.
bool corrals_dead(const uint32_t *reached, uint32_t mark, int man);
// The search's stores for the board; 1 when out of memory.
int corral_dead_prepare();

}  // namespace bound_detail
}  // namespace soko
