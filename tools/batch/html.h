// A page to look at a batch in a browser: one self-contained file (no
// network: the data, the style and the script are in it) with the counts,
// the table sortable by each column, a plot of boards solved against
// seconds (a curve per run) and a replay of every solution found.
#pragma once

#include <string>
#include <vector>

#include "tools/batch/task.h"
#include "tools/batch/tsv.h"

namespace soko {

struct HtmlRun {
    std::string name;             // what the run is called on the page
    ReportProvenance provenance;
    std::vector<BatchTask> tasks;
    double wall = -1;             // seconds; below 0 when unknown (a merge)
};

// The page for the runs over the collection level_path; level_text (may be
// null) gives the boards for the replays.
std::string format_html(const std::string &level_path, const std::vector<HtmlRun> &runs,
                        const std::string *level_text);

}  // namespace soko
