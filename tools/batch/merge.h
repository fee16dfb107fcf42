// Putting the reports of the shards of a batch together.
#pragma once

#include <string>
#include <vector>

#include "tools/batch/task.h"

namespace soko {

// Reads the reports and gives every board of the whole batch in its order.
// 0, or 1 with the reason in *error: a report that cannot be read, reports
// of batches of different sizes, a board in two reports, a board in none.
int merge_reports(const std::vector<std::string> &paths, std::vector<BatchTask> *tasks,
                  std::string *error);

}  // namespace soko
