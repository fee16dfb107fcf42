// What one finished solver run of a batch gave.
#include "tools/batch/result.h"

#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <vector>

#include "tools/common/levelfile.h"
#include "tools/common/replay.h"
#include "tools/common/text.h"

namespace soko {

// Turns the end of one solver run into a result, a note and the counts that the table shows.
// judge_run weighs the parsed output against the wait status and the timeout flag, and hands a
// reported solution to check_solution for a replay. An empty string from there means that the
// solution holds; other text becomes the note and makes the run an error, though the counts and
// the solution stay in the task.
const char *result_name(int result) {
    switch (result) {
    case RUN_SOLVED: return "solved";
    case RUN_UNSOLVABLE: return "unsolvable";
    case RUN_TIMEOUT: return "timeout";
    default: return "error";
    }
}

namespace {

// Skips lines of blanks and tabs and cuts the indent of the line it takes; text with nothing else
// gives an empty string, which judge_run takes as a sign to report the exit status.
std::string first_line(const std::string &text) {
    std::vector<std::string> lines;
    split_lines(text, &lines);
    for (const std::string &l : lines) {
        size_t b = l.find_first_not_of(" \t");
        if (b != std::string::npos) return l.substr(b);
    }
    return "";
}

}  // namespace

std::string check_solution(const std::string &level_text, const BatchTask &t) {
    // This one board is shared by all calls, so two threads must not be in here at once.
    static ToolBoard b;
    std::string error;
    if (load_level_board(level_text, t.number, &b, &error) != 0) return "cannot read the board: " + error;
    ReplayResult r;
    replay_solution(&b, t.solution.data(), t.solution.size(), &r);
    char buf[256];
    if (r.verdict == REPLAY_ILLEGAL) {
        snprintf(buf, sizeof buf, "solution fails at step %ld %s: %s", r.step,
                 describe_char(r.letter).c_str(), r.why);
        return buf;
    }
    if (r.verdict == REPLAY_UNSOLVED) {
        snprintf(buf, sizeof buf, "solution leaves %d box%s off target", r.boxes_off,
                 r.boxes_off == 1 ? "" : "es");
        return buf;
    }
    // Reached only when the replay solved the board. A report of 12 pushes where the replay made
    // 11 is still an error.
    if (r.moves != t.moves || r.pushes != t.pushes) {
        snprintf(buf, sizeof buf, "reported %ld moves and %ld pushes, the solution has %ld and %ld",
                 t.moves, t.pushes, r.moves, r.pushes);
        return buf;
    }
    return "";
}

void judge_run(const std::string &level_text, const std::string &out, const std::string &err,
               int status, bool timed_out, BatchTask *t) {
    SolverReport rep;
    parse_solver_output(out, &rep);
    const bool exited_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (exited_ok && rep.result != RUN_ERROR) {
        // A run that ended with a result just as its time ran out still counts.
        t->result = rep.result;
        t->moves = rep.moves;
        t->pushes = rep.pushes;
        t->have_nodes = rep.have_nodes;
        t->nodes = rep.nodes;
        t->solution = rep.solution;
        if (t->result == RUN_SOLVED) {
            // The replay takes the solution and its counts from the task, so they have to be
            // copied before this call.
            t->note = check_solution(level_text, *t);
            if (!t->note.empty()) t->result = RUN_ERROR;
        }
        return;
    }
    // Comes before the look at signals: a run past its limit is ended by SIGTERM or SIGKILL, and
    // would otherwise be noted as a solver that died by itself.
    if (timed_out) {
        t->result = RUN_TIMEOUT;
        return;
    }
    t->result = RUN_ERROR;
    if (WIFSIGNALED(status)) {
        t->note = std::string("solver ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                  strsignal(WTERMSIG(status)) + ")";
    } else if (!exited_ok) {
        t->note = first_line(err);
        if (t->note.empty()) t->note = "solver exit status " + std::to_string(WEXITSTATUS(status));
    } else {
        // The solver exited with 0 but its output gave no result, so the parser's note is the
        // explanation left.
        t->note = rep.note;
    }
}

}  // namespace soko
