// Which boards a batch solves.
#pragma once

#include <vector>

#include "tools/batch/options.h"
#include "tools/batch/task.h"
#include "tools/common/level_input.h"

namespace soko {

// The boards numbered FROM to TO in file order (the first of a number
// twice, with a warning), each with its position among them; with --shard
// K/N only those at positions K, K + N, ... 0, or 1 after a message when no
// board is numbered FROM to TO (a shard may still hold none).
int select_tasks(const BatchSettings &s, const LevelInput &input, std::vector<BatchTask> *tasks);

}  // namespace soko
