// The report of a batch as tab-separated values: a header line, then one
// row per board with its number, title, result, pushes, moves, nodes,
// seconds, note and solution, and its position among the boards of the
// whole batch and their number, by which the reports of shards fit together.
#pragma once

#include <string>
#include <vector>

#include "tools/batch/task.h"

namespace soko {

// Fields without a value (pushes of a board not solved, say) are empty;
// tabs and line ends in titles and notes become blanks.
std::string format_report(const std::vector<BatchTask> &tasks);

// Reads a report; 0, or 1 with "LINE: reason" in *error.
int parse_report(const std::string &text, std::vector<BatchTask> *tasks, std::string *error);

}  // namespace soko
