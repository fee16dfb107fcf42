// Penalties of groups of three or four boxes that touch one another
// (diagonals included), searched when first met and kept for the board.
#pragma once

#include <cstdint>

namespace soko {
namespace bound_detail {

constexpr int GROUP_MAX = 4;
constexpr int GROUP_DEAD = 0x7FFF;

// For the prepared board (after the distances); 1 when out of memory.
int groups_prepare();
// The penalty of the boxes on the squares (count of them, 2 to GROUP_MAX,
// in any order) with every other box taken off: 0 when unknown, GROUP_DEAD
// when they can never all reach targets. Searched the first time, while
// the budget of the searches lasts. With searched given, a set of
// conflicts.cpp: the search is charged to their own budget, and *searched
// says whether it was made now.
int group_penalty(const int32_t *squares, int count, bool *searched = nullptr);
// Whether a search of a set of conflicts.cpp not met yet would be made now.
bool pattern_search_room();
// Notes one position whose groups were looked up: the budget of the
// searches grows with them. A search of at most cap positions is made only
// while the budget has room for it.
void group_note_position();
bool search_allowed(int cap);
// Whether the groups of a position are worth finding: a group raised a
// bound on this board (groups_paid), or a search of a new one would be made.
extern bool groups_paid;
bool groups_worth_looking();

// Groups found with a penalty, groups found dead, and bounds raised (or
// positions cut) by them.
extern int group_penalties, group_deadlocks;
extern uint64_t group_raises;

}  // namespace bound_detail
}  // namespace soko
