// The merge's use of the collection and its comparison of several runs.
#include "tools/batch/compare.h"

#include <cstdio>

#include "tools/batch/html.h"
#include "tools/batch/merge.h"
#include "tools/batch/report.h"
#include "tools/common/output.h"
#include "tools/common/sha256.h"
#include "tools/common/text.h"

namespace soko {

// Reports are sorted into runs by their provenance, each run is merged, and the runs go together
// onto one page and into a printed table each. group_runs makes lists of paths in the form
// compare_runs takes. When a level file is given, its digest must equal the one recorded in the
// reports before any solution is checked against its boards.
int read_verified_collection(const BatchSettings &s, const ReportProvenance &provenance,
                             LevelInput *input) {
    std::string error;
    if (read_level_input(s.verify.c_str(), input, &error) != 0) {
        fprintf(stderr, "sokobatch: %s\n", error.c_str());
        return 1;
    }
    const std::string digest = "sha256:" + sha256_hex(input->original);
    // Tested before the comparison, as a missing digest would otherwise be told as a mismatch.
    if (provenance.collection.empty()) {
        fprintf(stderr, "sokobatch: the reports do not record their collection, so %s cannot be "
                        "checked against it\n", s.verify.c_str());
        return 1;
    }
    if (digest != provenance.collection) {
        fprintf(stderr, "sokobatch: %s is not the collection of the reports: its digest is %s, "
                        "theirs %s\n", s.verify.c_str(), digest.c_str(), provenance.collection.c_str());
        return 1;
    }
    return 0;
}

// Both lists grow in step, entry k of one belonging to entry k of the other, so they must come in
// equally long. Three reports with provenances A, B, A give two groups: the first with the third,
// and the second alone. After a failure the groups made so far stay.
int group_runs(const std::vector<std::string> &paths, std::vector<std::vector<std::string>> *runs,
               std::vector<ReportProvenance> *provenances, std::string *error) {
    for (const std::string &path : paths) {
        std::string text;
        std::vector<BatchTask> rows;
        ReportProvenance p;
        if (read_whole_file(path.c_str(), &text, error) != 0) return 1;
        if (parse_report(text, &p, &rows, error) != 0) {
            *error = path + ":" + *error;
            return 1;
        }
        size_t k = 0;
        std::string a, b;
        while (k < runs->size() && provenance_difference((*provenances)[k], p, &a, &b) != nullptr) k++;
        if (k == runs->size()) {
            runs->emplace_back();
            provenances->push_back(p);
        }
        (*runs)[k].push_back(path);
    }
    return 0;
}

int compare_runs(const BatchSettings &s, const std::vector<std::vector<std::string>> &groups) {
    std::vector<HtmlRun> runs;
    std::string error;
    for (const std::vector<std::string> &group : groups) {
        HtmlRun run;
        if (merge_reports(group, &run.provenance, &run.tasks, &error) != 0) {
            fprintf(stderr, "sokobatch: %s\n", error.c_str());
            return 1;
        }
        // Comparing with the first run is enough: all runs then share one collection, and the
        // check of runs[0] below holds for them all.
        if (!runs.empty() && run.provenance.collection != runs[0].provenance.collection) {
            fprintf(stderr, "sokobatch: %s differs from %s in its collection: %s, not %s\n",
                    group[0].c_str(), groups[0][0].c_str(), run.provenance.collection.c_str(),
                    runs[0].provenance.collection.c_str());
            return 1;
        }
        run.name = run_name(run.provenance);
        // The first run of a name keeps it; a later one gets its version added, so that their
        // curves can be told apart.
        for (const HtmlRun &other : runs)
            if (other.name == run.name) run.name += " (version " + run.provenance.version + ")";
        runs.push_back(run);
    }
    LevelInput input;
    if (!s.verify.empty()) {
        if (read_verified_collection(s, runs[0].provenance, &input) != 0) return 1;
        // Done before the page and the tables are made, so what it changes in the tasks reaches
        // both and the exit status.
        for (HtmlRun &run : runs) verify_solutions(input.text, &run.tasks);
    }
    const std::string page = format_html(s.verify.empty() ? "the reports" : s.verify, runs,
                                         s.verify.empty() ? nullptr : &input.text);
    if (write_file_atomically(s.html.c_str(), page, &error) != 0) {
        fprintf(stderr, "sokobatch: %s\n", error.c_str());
        return 1;
    }
    int rc = 0;
    for (size_t r = 0; r < runs.size(); r++) {
        std::string from;
        for (const std::string &path : groups[r]) from += (from.empty() ? "" : ", ") + path;
        printf("%sRun %zu: %s (%s)\n", r ? "\n" : "", r + 1, runs[r].name.c_str(), from.c_str());
        print_table(s, runs[r].tasks, -1);
        // One board with RUN_ERROR makes the status 1; other results leave it 0.
        for (const BatchTask &t : runs[r].tasks) rc |= t.result == RUN_ERROR;
    }
    printf("Page written to %s\n", s.html.c_str());
    return finish_standard_output("sokobatch") != 0 ? 1 : rc;
}

}  // namespace soko
