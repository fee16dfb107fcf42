// sokobatch: solves the boards of a level file or a collection, each in its
// own solver process with a wall-clock limit, and prints a summary table.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tools/batch/compare.h"
#include "tools/batch/html.h"
#include "tools/batch/merge.h"
#include "tools/batch/options.h"
#include "tools/batch/report.h"
#include "tools/batch/result.h"
#include "tools/batch/runner.h"
#include "tools/batch/select.h"
#include "tools/batch/sok.h"
#include "tools/batch/tsv.h"
#include "tools/common/level_input.h"
#include "tools/common/levelfile.h"
#include "tools/common/output.h"
#include "tools/common/scratch.h"
#include "tools/common/text.h"

namespace soko {
namespace {

// The name of the converted collection in the scratch folder: the
// collection's own name with the extension .levels.
std::string converted_name(const char *path) {
    std::string name = path;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name + ".levels";
}

// The files a batch writes, each with what it is called in a message.
std::vector<std::pair<const char *, std::string>> batch_outputs(const BatchSettings &s) {
    std::vector<std::pair<const char *, std::string>> outputs;
    if (!s.solutions.empty()) outputs.push_back({"the solutions file", s.solutions});
    if (!s.report.empty()) outputs.push_back({"the report", s.report});
    if (!s.sok.empty()) outputs.push_back({"the collection with solutions", s.sok});
    if (!s.html.empty()) outputs.push_back({"the page", s.html});
    return outputs;
}

// Before any work: no output on the level file (when there is one), no two
// outputs on one file, and each can be written. 0, or 1 after a message.
int check_outputs(const BatchSettings &s, const char *level_path) {
    const auto outputs = batch_outputs(s);
    for (const auto &o : outputs)
        if (level_path != nullptr && same_file(level_path, o.second)) {
            fprintf(stderr, "sokobatch: %s %s is the level file\n", o.first, o.second.c_str());
            return 1;
        }
    for (size_t a = 0; a < outputs.size(); a++)
        for (size_t b = a + 1; b < outputs.size(); b++)
            if (same_file(outputs[a].second, outputs[b].second)) {
                fprintf(stderr, "sokobatch: %s %s and %s %s are one file\n", outputs[a].first,
                        outputs[a].second.c_str(), outputs[b].first, outputs[b].second.c_str());
                return 1;
            }
    std::string error;
    for (const auto &o : outputs)
        if (check_writable(o.second.c_str(), &error) != 0) {
            fprintf(stderr, "sokobatch: %s\n", error.c_str());
            return 1;
        }
    return 0;
}

// The text of the file with path at index k of the outputs of the batch:
// solutions, report, collection with solutions, page.
std::string output_text(const BatchSettings &s, int k, const std::vector<BatchTask> &tasks, double wall,
                        const ReportProvenance &provenance, const LevelInput *input) {
    switch (k) {
    case 0: return format_solutions(tasks);
    case 1: return format_report(provenance, tasks);
    case 2: return format_sok(*input, tasks);
    default: {
        HtmlRun run;
        run.name = run_name(provenance);
        run.provenance = provenance;
        run.tasks = tasks;
        run.wall = wall;
        const char *path = s.merge ? s.verify.c_str() : s.level_path;
        return format_html(path != nullptr && *path ? path : "the batch", {run},
                           input != nullptr ? &input->text : nullptr);
    }
    }
}

// Prints the table and writes the solutions file, the report, the
// collection with solutions and the page when they are asked for, saying
// so; the exit status of the batch. The files are written before the
// table, so that a reader that goes away (a closed pipe ends the program,
// as it ends the solver) loses nothing.
int finish_batch(const BatchSettings &s, const std::vector<BatchTask> &tasks, double wall,
                 const ReportProvenance &provenance, const LevelInput *input) {
    const std::string *paths[] = {&s.solutions, &s.report, &s.sok, &s.html};
    const char *said[] = {"Solutions written to", "Report written to",
                          "Collection with solutions written to", "Page written to"};
    bool written[4] = {false, false, false, false};
    std::string error;
    int rc = 0;
    for (int k = 0; k < 4 && rc == 0; k++) {
        if (paths[k]->empty()) continue;
        rc = write_file_atomically(paths[k]->c_str(),
                                   output_text(s, k, tasks, wall, provenance, input), &error);
        written[k] = rc == 0;
    }
    if (batch_stop_signal() == SIGPIPE) end_by_closed_pipe();
    signal(SIGPIPE, SIG_DFL);
    print_table(s, tasks, wall);
    for (int k = 0; k < 4; k++)
        if (written[k]) printf("%s %s\n", said[k], paths[k]->c_str());
    if (finish_standard_output("sokobatch") != 0) return 1;
    if (rc != 0) {
        fprintf(stderr, "sokobatch: %s\n", error.c_str());
        return 1;
    }
    for (const BatchTask &t : tasks)
        if (t.result == RUN_ERROR) return 1;
    return 0;
}

// The table and files of the whole batch from the reports of its shards.
int merge_main(const BatchSettings &s) {
    if (check_outputs(s, s.verify.empty() ? nullptr : s.verify.c_str()) != 0) return 1;
    std::vector<BatchTask> tasks;
    ReportProvenance provenance;
    std::string error;
    // Reports of several runs make a page that compares them, and nothing else.
    if (!s.html.empty() && s.solutions.empty() && s.report.empty() && s.sok.empty()) {
        std::vector<std::vector<std::string>> groups;
        std::vector<ReportProvenance> provenances;
        if (group_runs(s.merge_reports, &groups, &provenances, &error) != 0) {
            fprintf(stderr, "sokobatch: %s\n", error.c_str());
            return 1;
        }
        if (groups.size() > 1) return compare_runs(s, groups);
    }
    if (merge_reports(s.merge_reports, &provenance, &tasks, &error) != 0) {
        fprintf(stderr, "sokobatch: %s\n", error.c_str());
        return 1;
    }
    LevelInput input;
    if (!s.verify.empty()) {
        if (read_verified_collection(s, provenance, &input) != 0) return 1;
        verify_solutions(input.text, &tasks);
    }
    return finish_batch(s, tasks, -1, provenance, s.verify.empty() ? nullptr : &input);
}

// Whether path names the same file as the level file.
bool is_level_file(const char *level_path, const std::string &path) {
    struct stat level_st, st;
    return !path.empty() && stat(level_path, &level_st) == 0 && stat(path.c_str(), &st) == 0 &&
           level_st.st_dev == st.st_dev && level_st.st_ino == st.st_ino;
}

int batch_main(int argc, char **argv) {
    BatchSettings s;
    int rc = parse_batch_command_line(argc, argv, &s);
    if (rc != 0) return rc == 2 ? 0 : 1;
    if (s.merge) return merge_main(s);

    LevelInput input;
    std::string error;
    if (read_level_input(s.level_path, &input, &error) != 0) {
        fprintf(stderr, "sokobatch: %s\n", error.c_str());
        return 1;
    }
    if (is_level_file(s.level_path, s.solutions)) {
        fprintf(stderr,
                "sokobatch: the solutions file %s is the level file (give another with "
                "--solutions FILE)\n",
                s.solutions.c_str());
        return 1;
    }
    if (is_level_file(s.level_path, s.report)) {
        fprintf(stderr, "sokobatch: the report %s is the level file\n", s.report.c_str());
        return 1;
    }
    if (check_outputs(s, s.level_path) != 0) return 1;
    if (access(s.solver.c_str(), X_OK) != 0) {
        fprintf(stderr, "sokobatch: cannot run the solver %s: %s (give it with --solver PATH)\n",
                s.solver.c_str(), strerror(errno));
        return 1;
    }

    std::vector<BatchTask> tasks;
    if (select_tasks(s, input, &tasks) != 0) return 1;

    // From here a stop signal ends the batch through run_tasks, so that the
    // scratch folder of a collection is always removed.
    install_batch_signals();
    std::string scratch, converted;
    if (input.collection) {
        clean_stale_scratch_folders("sokobatch");
        if (make_scratch_folder("sokobatch", &scratch, &error) != 0) {
            fprintf(stderr, "sokobatch: %s\n", error.c_str());
            return 1;
        }
        converted = scratch + "/" + converted_name(s.level_path);
        if (write_file_atomically(converted.c_str(), input.text, &error) != 0) {
            fprintf(stderr, "sokobatch: %s\n", error.c_str());
            remove_scratch_folder(scratch);
            return 1;
        }
    }
    const double start = now_seconds();
    const int stopped =
        run_tasks(s, input.collection ? converted.c_str() : s.level_path, input.text, &tasks);
    const double wall = now_seconds() - start;
    remove_scratch_folder(scratch);
    if (stopped) {
        // A reader that went away ends the batch as it ends the solver.
        if (batch_stop_signal() == SIGPIPE) end_by_closed_pipe();
        fprintf(stderr, "sokobatch: stopped by signal %d\n", batch_stop_signal());
        return 1;
    }
    return finish_batch(s, tasks, wall, run_provenance(s, input.original), &input);
}

}  // namespace
}  // namespace soko

int main(int argc, char **argv) { return soko::batch_main(argc, argv); }
