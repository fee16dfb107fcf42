// The merge's use of the collection (--verify) and its comparison of the
// reports of several runs over one collection on a page (--html).
#pragma once

#include <string>
#include <vector>

#include "tools/batch/options.h"
#include "tools/batch/tsv.h"
#include "tools/common/level_input.h"

namespace soko {

// --verify: reads the level file s.verify, which must be the collection of
// the reports (its digest). 0, or 1 after a message.
int read_verified_collection(const BatchSettings &s, const ReportProvenance &provenance,
                             LevelInput *input);

// The reports as runs: those of one provenance are the shards of one run.
// 0, or 1 with the reason in *error.
int group_runs(const std::vector<std::string> &paths, std::vector<std::vector<std::string>> *runs,
               std::vector<ReportProvenance> *provenances, std::string *error);

// --merge --html of the reports of several runs over one collection: a
// table per run and a page with a curve per run; the exit status.
int compare_runs(const BatchSettings &s, const std::vector<std::vector<std::string>> &groups);

}  // namespace soko
