// The report of a batch as tab-separated values: a header line, then one
// row per board with its number, title, result, pushes, moves, nodes,
// seconds, note and solution, and its position among the boards of the
// whole batch and their number, by which the reports of shards fit together.
// Before the header, lines "# key: value" say where the results come from.
#pragma once

#include <string>
#include <vector>

#include "tools/batch/options.h"
#include "tools/batch/task.h"

namespace soko {

// Where the results of a report come from; reports that differ in any of
// it are not merged. Empty in a report of a version that did not record it.
struct ReportProvenance {
    std::string version;     // of the tools
    std::string collection;  // "sha256:" and the digest of the level file's bytes as read
    std::string mode;        // "pushes" or "moves"
    std::string options;     // the solver's words after the file and board number
};

// The provenance of a run over the file whose bytes are level_bytes.
ReportProvenance run_provenance(const BatchSettings &s, const std::string &level_bytes);

// What a run is called: its mode and the solver's words beyond those every
// run gets ("pushes -a -x 22").
std::string run_name(const ReportProvenance &p);

// The first field in which two provenances differ ("mode", ...), or nullptr.
const char *provenance_difference(const ReportProvenance &a, const ReportProvenance &b,
                                  std::string *value_a, std::string *value_b);

// Fields without a value (pushes of a board not solved, say) are empty;
// tabs and line ends in titles and notes become blanks. The provenance
// lines are left out when it is empty (a merge of reports without it).
std::string format_report(const ReportProvenance &p, const std::vector<BatchTask> &tasks);

// Reads a report; 0, or 1 with "LINE: reason" in *error.
int parse_report(const std::string &text, ReportProvenance *p, std::vector<BatchTask> *tasks,
                 std::string *error);

}  // namespace soko
