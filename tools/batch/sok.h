// The collection of a batch with its solutions, in the common collection
// form that Sokoban programs read: each solved board followed by a
// "Solution" line with its pushes and moves, then the LURD letters.
#pragma once

#include <string>
#include <vector>

#include "tools/batch/task.h"
#include "tools/common/level_input.h"

namespace soko {

// A collection comes back as it was read (titles, comments; line ends as
// LF), a solved board's old solution block replaced by the new one. A level
// file becomes a collection of its boards, each under a "; N" line.
std::string format_sok(const LevelInput &input, const std::vector<BatchTask> &tasks);

}  // namespace soko
