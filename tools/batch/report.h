// What a batch leaves: the table on standard output and the solutions file.
#pragma once

#include <string>
#include <vector>

#include "tools/batch/options.h"
#include "tools/batch/task.h"

namespace soko {

// The table in task order, the totals and the counts of each result; the
// wall time only when wall is not below 0.
void print_table(const BatchSettings &s, const std::vector<BatchTask> &tasks, double wall);

// The solutions file: one line per task, its solution, or nothing when it
// has none.
std::string format_solutions(const std::vector<BatchTask> &tasks);

}  // namespace soko
