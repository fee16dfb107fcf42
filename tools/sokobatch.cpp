// sokobatch: solves the boards of a level file or a collection, each in its
// own solver process with a wall-clock limit, and prints a summary table.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tools/batch/merge.h"
#include "tools/batch/options.h"
#include "tools/batch/report.h"
#include "tools/batch/runner.h"
#include "tools/batch/select.h"
#include "tools/batch/tsv.h"
#include "tools/common/level_input.h"
#include "tools/common/levelfile.h"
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

// Writes the solutions file and the report when they are asked for and
// says so; the exit status of the batch.
int write_outputs(const BatchSettings &s, const std::vector<BatchTask> &tasks) {
    std::string error;
    if (!s.solutions.empty()) {
        if (write_solutions(s.solutions.c_str(), tasks, &error) != 0) {
            fprintf(stderr, "sokobatch: %s\n", error.c_str());
            return 1;
        }
        printf("Solutions written to %s\n", s.solutions.c_str());
    }
    if (!s.report.empty()) {
        if (write_file_atomically(s.report.c_str(), format_report(tasks), &error) != 0) {
            fprintf(stderr, "sokobatch: %s\n", error.c_str());
            return 1;
        }
        printf("Report written to %s\n", s.report.c_str());
    }
    fflush(stdout);
    for (const BatchTask &t : tasks)
        if (t.result == RUN_ERROR) return 1;
    return 0;
}

// Solves the tasks on the level file at level_path, prints the table and
// writes the files; the exit status.
int run_batch(const BatchSettings &s, const char *level_path, const std::string &level_text,
              std::vector<BatchTask> *tasks) {
    const double start = now_seconds();
    const int stopped = run_tasks(s, level_path, level_text, tasks);
    const double wall = now_seconds() - start;
    if (stopped) {
        fprintf(stderr, "sokobatch: stopped by signal %d\n", batch_stop_signal());
        return 1;
    }
    print_table(s, *tasks, wall);
    return write_outputs(s, *tasks);
}

// The table and files of the whole batch from the reports of its shards.
int merge_main(const BatchSettings &s) {
    std::vector<BatchTask> tasks;
    std::string error;
    if (merge_reports(s.merge_reports, &tasks, &error) != 0) {
        fprintf(stderr, "sokobatch: %s\n", error.c_str());
        return 1;
    }
    print_table(s, tasks, -1);
    return write_outputs(s, tasks);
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
    if (!input.collection) return run_batch(s, s.level_path, input.text, &tasks);
    std::string scratch;
    if (make_scratch_folder("sokobatch", &scratch, &error) != 0) {
        fprintf(stderr, "sokobatch: %s\n", error.c_str());
        return 1;
    }
    const std::string converted = scratch + "/" + converted_name(s.level_path);
    if (write_file_atomically(converted.c_str(), input.text, &error) != 0) {
        fprintf(stderr, "sokobatch: %s\n", error.c_str());
        remove_scratch_folder(scratch);
        return 1;
    }
    rc = run_batch(s, converted.c_str(), input.text, &tasks);
    remove_scratch_folder(scratch);
    return rc;
}

}  // namespace
}  // namespace soko

int main(int argc, char **argv) { return soko::batch_main(argc, argv); }
