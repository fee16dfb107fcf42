// Putting the reports of the shards of a batch together.
#pragma once

#include <string>
#include <vector>

#include "tools/batch/task.h"
#include "tools/batch/tsv.h"

namespace soko {

// Reads the reports and gives every board of the whole batch in its order,
// and the provenance they share. 0, or 1 with the reason in *error: a
// report that cannot be read, reports that differ in their provenance
// (the first difference named), reports of batches of different sizes, a
// board in two reports, a board in none.
int merge_reports(const std::vector<std::string> &paths, ReportProvenance *provenance,
                  std::vector<BatchTask> *tasks, std::string *error);

// Replays every solved board's solution on its board of level_text; a
// solution that does not solve it, or with other counts than reported,
// turns the board into an error with the reason as its note.
void verify_solutions(const std::string &level_text, std::vector<BatchTask> *tasks);

}  // namespace soko
