// sokobatch: solves the boards of a level file, each in its own solver
// process with a wall-clock limit, and prints a summary table.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tools/levelfile.h"
#include "tools/replay.h"
#include "tools/solver_output.h"
#include "tools/text.h"

extern char **environ;

namespace soko {
namespace {

constexpr double GRACE_SECONDS = 2.0;   // between SIGTERM and SIGKILL
constexpr size_t OUTPUT_CAP = 1 << 20;  // bytes kept of each stream of a run
constexpr int MAX_JOBS = 256;

struct Settings {
    const char *level_path = nullptr;
    long from = -1, to = -1;
    double seconds = 60.0;
    bool moves = false;
    int jobs = 1;
    std::string solver;
    std::string solutions;
    bool no_time = false;
    bool quiet = false;
    std::vector<std::string> solver_extra;
};

struct Task {
    long number;      // header number; -1 for a file without headers
    int result;       // RUN_*
    long moves, pushes;
    bool have_nodes;
    uint64_t nodes;
    double seconds;
    std::string solution;
    std::string note;
};

struct Job {
    size_t task;
    pid_t pid;
    int fd[2];  // standard output and standard error of the run; -1 once closed
    std::string text[2];
    double started, deadline, kill_at;
    bool term_sent, kill_sent;
};

volatile sig_atomic_t stop_signal = 0;

void on_stop(int sig) { stop_signal = sig; }
void on_child(int) {}

double now_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void usage(FILE *to) {
    fputs("Usage: sokobatch LEVELFILE [FROM [TO]] [options] [-- SOLVER-OPTIONS]\n"
          "Solves the boards numbered FROM to TO (all boards without FROM, FROM to the\n"
          "last board without TO), each in its own solver process, and prints a table.\n"
          "   --time SECONDS    wall-clock limit per board (default 60)\n"
          "   --moves           solve with a minimum of moves (default: pushes)\n"
          "   --jobs N          boards solved at once (default 1)\n"
          "   --solver PATH     the solver (default: sokosolve next to sokobatch)\n"
          "   --solutions FILE  one solution line per board (default: LEVELFILE's name\n"
          "                     with the extension .solutions, in the current folder)\n"
          "   --no-time         leave the seconds out of the table\n"
          "   --quiet           no progress line on standard error\n"
          "Words after -- are passed on to the solver.\n",
          to);
}

bool parse_count(const char *s, long *value) {
    if (*s == '\0') return false;
    long v = 0;
    for (const char *p = s; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        if (v > 2147483647L) return false;
    }
    *value = v;
    return true;
}

bool parse_seconds(const char *s, double *value) {
    if (*s == '\0' || *s == '-' || *s == '+' || *s == ' ') return false;
    char *end = nullptr;
    errno = 0;
    double v = strtod(s, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 1e7) return false;
    *value = v;
    return true;
}

std::string default_solutions_name(const char *level_path) {
    std::string name = level_path;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name + ".solutions";
}

std::string solver_beside(const char *argv0) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self;
    if (n > 0) {
        buf[n] = '\0';
        self = buf;
    } else {
        self = argv0;
    }
    size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string("./sokosolve")
                                      : self.substr(0, slash + 1) + "sokosolve";
}

// Returns 0 and fills s, 1 after a message (2 when help was printed).
int parse_command_line(int argc, char **argv, Settings *s) {
    std::vector<const char *> positional;
    for (int k = 1; k < argc; k++) {
        std::string arg = argv[k];
        if (arg == "--") {
            for (k++; k < argc; k++) s->solver_extra.push_back(argv[k]);
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            positional.push_back(argv[k]);
            continue;
        }
        std::string name = arg, value;
        bool has_value = false;
        size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        const bool takes_value = name == "--time" || name == "--jobs" || name == "--solver" ||
                                 name == "--solutions";
        if (takes_value && !has_value) {
            if (k + 1 >= argc) {
                fprintf(stderr, "sokobatch: %s needs a value\n", name.c_str());
                return 1;
            }
            value = argv[++k];
        } else if (!takes_value && has_value) {
            fprintf(stderr, "sokobatch: %s takes no value\n", name.c_str());
            return 1;
        }
        long count;
        if (name == "-h" || name == "--help") {
            usage(stdout);
            return 2;
        } else if (name == "--time") {
            if (!parse_seconds(value.c_str(), &s->seconds)) {
                fprintf(stderr, "sokobatch: --time needs a number of seconds above 0: %s\n",
                        value.c_str());
                return 1;
            }
        } else if (name == "--jobs") {
            if (!parse_count(value.c_str(), &count) || count < 1 || count > MAX_JOBS) {
                fprintf(stderr, "sokobatch: --jobs needs a number from 1 to %d: %s\n", MAX_JOBS,
                        value.c_str());
                return 1;
            }
            s->jobs = static_cast<int>(count);
        } else if (name == "--solver") {
            s->solver = value;
        } else if (name == "--solutions") {
            s->solutions = value;
        } else if (name == "--moves") {
            s->moves = true;
        } else if (name == "--no-time") {
            s->no_time = true;
        } else if (name == "--quiet") {
            s->quiet = true;
        } else {
            fprintf(stderr, "sokobatch: unknown option %s\n", arg.c_str());
            usage(stderr);
            return 1;
        }
    }
    if (positional.empty() || positional.size() > 3) {
        usage(stderr);
        return 1;
    }
    s->level_path = positional[0];
    if (positional.size() >= 2 && !parse_count(positional[1], &s->from)) {
        fprintf(stderr, "sokobatch: FROM must be a board number: %s\n", positional[1]);
        return 1;
    }
    if (positional.size() == 3 && !parse_count(positional[2], &s->to)) {
        fprintf(stderr, "sokobatch: TO must be a board number: %s\n", positional[2]);
        return 1;
    }
    if (s->to >= 0 && s->to < s->from) {
        fprintf(stderr, "sokobatch: TO (%ld) is below FROM (%ld)\n", s->to, s->from);
        return 1;
    }
    if (s->solver.empty()) s->solver = solver_beside(argv[0]);
    if (s->solutions.empty()) s->solutions = default_solutions_name(s->level_path);
    return 0;
}

void close_fd(int *fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Reads what is waiting on the job's pipe; closes it at its end.
void drain(Job *j, int which) {
    char chunk[65536];
    while (j->fd[which] >= 0) {
        ssize_t got = read(j->fd[which], chunk, sizeof chunk);
        if (got > 0) {
            size_t room = OUTPUT_CAP - std::min(OUTPUT_CAP, j->text[which].size());
            j->text[which].append(chunk, std::min(room, static_cast<size_t>(got)));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            close_fd(&j->fd[which]);
        } else if (errno == EAGAIN) {
            break;
        }
    }
}

// Starts the solver on one board; 0 on success, else 1 with the reason.
int start_job(const Settings &s, const Task &t, Job *j, std::string *reason) {
    std::vector<std::string> words = {s.solver, s.level_path};
    if (t.number >= 0) words.push_back(std::to_string(t.number));
    words.push_back("-q");
    words.push_back("-t");
    words.push_back("-h");
    if (s.moves) words.push_back("-m");
    for (const std::string &w : s.solver_extra) words.push_back(w);
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        *reason = std::string("cannot make a pipe: ") + strerror(errno);
        return 1;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        *reason = std::string("cannot make a pipe: ") + strerror(errno);
        close(out_pipe[0]);
        close(out_pipe[1]);
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that ending a run also ends anything it started.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int rc = posix_spawn(&pid, s.solver.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        *reason = std::string("cannot start the solver: ") + strerror(rc);
        close(out_pipe[0]);
        close(err_pipe[0]);
        return 1;
    }
    fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
    fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
    j->pid = pid;
    j->fd[0] = out_pipe[0];
    j->fd[1] = err_pipe[0];
    j->text[0].clear();
    j->text[1].clear();
    j->started = now_seconds();
    j->deadline = j->started + s.seconds;
    j->kill_at = 0;
    j->term_sent = j->kill_sent = false;
    return 0;
}

std::string first_line(const std::string &text) {
    std::vector<std::string> lines;
    split_lines(text, &lines);
    for (const std::string &l : lines) {
        size_t b = l.find_first_not_of(" \t");
        if (b != std::string::npos) return l.substr(b);
    }
    return "";
}

// Replays a reported solution; an empty note when it solves with the counts reported.
std::string check_solution(const std::string &level_text, const Task &t) {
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
    if (r.moves != t.moves || r.pushes != t.pushes) {
        snprintf(buf, sizeof buf, "reported %ld moves and %ld pushes, the solution has %ld and %ld",
                 t.moves, t.pushes, r.moves, r.pushes);
        return buf;
    }
    return "";
}

// Works out the task's result once its process has been reaped.
void finish_task(const std::string &level_text, const Job &j, int status, bool timed_out, Task *t) {
    t->seconds = now_seconds() - j.started;
    SolverReport rep;
    parse_solver_output(j.text[0], &rep);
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
            t->note = check_solution(level_text, *t);
            if (!t->note.empty()) t->result = RUN_ERROR;
        }
        return;
    }
    if (timed_out) {
        t->result = RUN_TIMEOUT;
        return;
    }
    t->result = RUN_ERROR;
    if (WIFSIGNALED(status)) {
        t->note = std::string("solver ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                  strsignal(WTERMSIG(status)) + ")";
    } else if (!exited_ok) {
        t->note = first_line(j.text[1]);
        if (t->note.empty()) t->note = "solver exit status " + std::to_string(WEXITSTATUS(status));
    } else {
        t->note = rep.note;
    }
}

const char *result_name(int result) {
    switch (result) {
    case RUN_SOLVED: return "solved";
    case RUN_UNSOLVABLE: return "unsolvable";
    case RUN_TIMEOUT: return "timeout";
    default: return "error";
    }
}

struct Counts {
    int done = 0, by_result[4] = {0, 0, 0, 0};
};

// On a terminal one line is rewritten at every change; elsewhere one line
// is written per finished board.
void show_progress(const Settings &s, const Counts &c, size_t total, size_t running, bool tty,
                   const Task *finished) {
    if (s.quiet) return;
    if (tty) {
        fprintf(stderr, "\r[%d/%zu] solved %d, unsolvable %d, timeout %d, error %d, running %zu\033[K",
                c.done, total, c.by_result[RUN_SOLVED], c.by_result[RUN_UNSOLVABLE],
                c.by_result[RUN_TIMEOUT], c.by_result[RUN_ERROR], running);
    } else if (finished != nullptr) {
        std::string board = finished->number >= 0 ? std::to_string(finished->number) : "-";
        fprintf(stderr, "[%d/%zu] board %s: %s\n", c.done, total, board.c_str(),
                result_name(finished->result));
    }
    fflush(stderr);
}

// Runs every task, at most s.jobs at once. Returns 0, or 1 when a stop
// signal ended the batch early (every process started has been reaped).
int run_tasks(const Settings &s, const std::string &level_text, std::vector<Task> *tasks) {
    const bool tty = isatty(2) != 0;
    std::vector<Job> running;
    size_t next = 0;
    Counts counts;
    show_progress(s, counts, tasks->size(), 0, tty, nullptr);
    bool stopping = false;
    while (next < tasks->size() || !running.empty()) {
        if (stop_signal != 0 && !stopping) {
            stopping = true;
            const double now = now_seconds();
            for (Job &j : running) {
                if (!j.term_sent) {
                    kill(-j.pid, SIGTERM);
                    j.term_sent = true;
                    j.kill_at = now + GRACE_SECONDS;
                }
            }
        }
        while (!stopping && running.size() < static_cast<size_t>(s.jobs) && next < tasks->size()) {
            Job j;
            j.task = next++;
            std::string reason;
            if (start_job(s, (*tasks)[j.task], &j, &reason) != 0) {
                Task &t = (*tasks)[j.task];
                t.result = RUN_ERROR;
                t.note = reason;
                counts.done++;
                counts.by_result[RUN_ERROR]++;
                show_progress(s, counts, tasks->size(), running.size(), tty, &t);
                continue;
            }
            running.push_back(j);
            show_progress(s, counts, tasks->size(), running.size(), tty, nullptr);
        }
        if (stopping && next < tasks->size()) next = tasks->size();
        if (running.empty()) continue;

        std::vector<pollfd> fds;
        std::vector<std::pair<size_t, int>> owner;
        double wake = now_seconds() + 0.2;  // also looks for runs that ended unnoticed
        for (size_t k = 0; k < running.size(); k++) {
            Job &j = running[k];
            for (int w = 0; w < 2; w++) {
                if (j.fd[w] < 0) continue;
                fds.push_back(pollfd{j.fd[w], POLLIN, 0});
                owner.push_back({k, w});
            }
            wake = std::min(wake, j.term_sent ? (j.kill_sent ? wake : j.kill_at) : j.deadline);
        }
        int timeout_ms = static_cast<int>(std::ceil((wake - now_seconds()) * 1000.0));
        if (timeout_ms < 0) timeout_ms = 0;
        int ready = poll(fds.data(), fds.size(), timeout_ms);
        if (ready > 0) {
            for (size_t f = 0; f < fds.size(); f++)
                if (fds[f].revents != 0) drain(&running[owner[f].first], owner[f].second);
        }

        const double now = now_seconds();
        for (size_t k = 0; k < running.size();) {
            Job &j = running[k];
            if (!j.term_sent && now >= j.deadline) {
                kill(-j.pid, SIGTERM);
                j.term_sent = true;
                j.kill_at = now + GRACE_SECONDS;
            } else if (j.term_sent && !j.kill_sent && now >= j.kill_at) {
                kill(-j.pid, SIGKILL);
                j.kill_sent = true;
            }
            // Look without reaping: while the leader is a zombie its group id
            // cannot be reused, so the group can still be ended safely.
            siginfo_t info;
            memset(&info, 0, sizeof info);
            if (waitid(P_PID, static_cast<id_t>(j.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid != j.pid) {
                k++;
                continue;
            }
            kill(-j.pid, SIGKILL);  // anything the run left behind in its group
            int status = 0;
            while (waitpid(j.pid, &status, 0) < 0 && errno == EINTR) {
            }
            // Whatever the run wrote before it ended is still in the pipes.
            drain(&j, 0);
            drain(&j, 1);
            close_fd(&j.fd[0]);
            close_fd(&j.fd[1]);
            Task &t = (*tasks)[j.task];
            finish_task(level_text, j, status, j.term_sent, &t);
            if (stopping && t.result == RUN_TIMEOUT) {
                t.result = RUN_ERROR;
                t.note = "batch stopped";
            }
            counts.done++;
            counts.by_result[t.result]++;
            running.erase(running.begin() + static_cast<long>(k));
            show_progress(s, counts, tasks->size(), running.size(), tty, &t);
        }
    }
    if (!s.quiet && tty) fputc('\n', stderr);
    return stopping ? 1 : 0;
}

void print_table(const Settings &s, const std::vector<Task> &tasks, double wall) {
    printf("Board  Result      Pushes    Moves          Nodes%s  Note\n", s.no_time ? "" : "  Seconds");
    int by_result[4] = {0, 0, 0, 0};
    long pushes = 0, moves = 0;
    uint64_t nodes = 0;
    double seconds = 0;
    for (const Task &t : tasks) {
        char board[24], p[24], m[24], n[24], sec[24];
        if (t.number >= 0) snprintf(board, sizeof board, "%ld", t.number);
        else snprintf(board, sizeof board, "-");
        if (t.result == RUN_SOLVED) {
            snprintf(p, sizeof p, "%ld", t.pushes);
            snprintf(m, sizeof m, "%ld", t.moves);
            pushes += t.pushes;
            moves += t.moves;
        } else {
            snprintf(p, sizeof p, "-");
            snprintf(m, sizeof m, "-");
        }
        if (t.have_nodes && t.result != RUN_ERROR) {
            snprintf(n, sizeof n, "%" PRIu64, t.nodes);
            nodes += t.nodes;
        } else {
            snprintf(n, sizeof n, "-");
        }
        snprintf(sec, sizeof sec, "  %7.2f", t.seconds);
        seconds += t.seconds;
        by_result[t.result]++;
        std::string line;
        char buf[160];
        snprintf(buf, sizeof buf, "%5s  %-10s  %6s  %7s  %13s%s", board, result_name(t.result), p, m, n,
                 s.no_time ? "" : sec);
        line = buf;
        if (!t.note.empty()) line += "  " + t.note;
        puts(line.c_str());
    }
    char total_sec[32];
    snprintf(total_sec, sizeof total_sec, "  %7.2f", seconds);
    printf("Total  %-10s  %6ld  %7ld  %13" PRIu64 "%s\n", (std::to_string(by_result[RUN_SOLVED]) + " solved").c_str(),
           pushes, moves, nodes, s.no_time ? "" : total_sec);
    printf("%zu board%s: %d solved, %d unsolvable, %d timeout, %d error", tasks.size(),
           tasks.size() == 1 ? "" : "s", by_result[RUN_SOLVED], by_result[RUN_UNSOLVABLE],
           by_result[RUN_TIMEOUT], by_result[RUN_ERROR]);
    if (!s.no_time) printf("; wall time %.2f seconds with %d job%s", wall, s.jobs, s.jobs == 1 ? "" : "s");
    printf("\n");
}

int batch_main(int argc, char **argv) {
    Settings s;
    int rc = parse_command_line(argc, argv, &s);
    if (rc != 0) return rc == 2 ? 0 : 1;

    std::string level_text, error;
    if (read_whole_file(s.level_path, &level_text, &error) != 0) {
        fprintf(stderr, "sokobatch: %s\n", error.c_str());
        return 1;
    }
    struct stat level_st, out_st;
    if (stat(s.level_path, &level_st) == 0 && stat(s.solutions.c_str(), &out_st) == 0 &&
        level_st.st_dev == out_st.st_dev && level_st.st_ino == out_st.st_ino) {
        fprintf(stderr,
                "sokobatch: the solutions file %s is the level file (give another with "
                "--solutions FILE)\n",
                s.solutions.c_str());
        return 1;
    }
    if (access(s.solver.c_str(), X_OK) != 0) {
        fprintf(stderr, "sokobatch: cannot run the solver %s: %s (give it with --solver PATH)\n",
                s.solver.c_str(), strerror(errno));
        return 1;
    }

    std::vector<LevelHeader> headers;
    list_level_headers(level_text, &headers);
    std::vector<Task> tasks;
    if (headers.empty()) {
        if (s.from >= 0) {
            fprintf(stderr, "sokobatch: %s has no numbered boards\n", s.level_path);
            return 1;
        }
        tasks.push_back(Task{-1, RUN_ERROR, 0, 0, false, 0, 0, "", ""});
    }
    for (size_t k = 0; k < headers.size(); k++) {
        const long number = headers[k].number;
        bool seen = false;
        for (size_t e = 0; e < k && !seen; e++) seen = headers[e].number == number;
        if (seen) {
            // The solver always reads the first board of a number.
            fprintf(stderr, "sokobatch: %s:%d: board %ld again; only the first is solved\n",
                    s.level_path, headers[k].line, number);
            continue;
        }
        if (number < 0 || (s.from >= 0 && number < s.from) || (s.to >= 0 && number > s.to)) continue;
        tasks.push_back(Task{number, RUN_ERROR, 0, 0, false, 0, 0, "", ""});
    }
    if (tasks.empty()) {
        fprintf(stderr, "sokobatch: %s has no boards numbered %ld to %ld\n", s.level_path, s.from,
                s.to >= 0 ? s.to : static_cast<long>(INT32_MAX));
        return 1;
    }

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = on_child;  // wakes poll when a run ends
    sigaction(SIGCHLD, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const double start = now_seconds();
    const int stopped = run_tasks(s, level_text, &tasks);
    const double wall = now_seconds() - start;
    if (stopped) {
        fprintf(stderr, "sokobatch: stopped by signal %d\n", static_cast<int>(stop_signal));
        return 1;
    }
    print_table(s, tasks, wall);

    std::string lines;
    for (const Task &t : tasks) lines += (t.result == RUN_SOLVED ? t.solution : std::string()) + "\n";
    if (write_file_atomically(s.solutions.c_str(), lines, &error) != 0) {
        fprintf(stderr, "sokobatch: %s\n", error.c_str());
        return 1;
    }
    printf("Solutions written to %s\n", s.solutions.c_str());
    fflush(stdout);
    for (const Task &t : tasks)
        if (t.result == RUN_ERROR) return 1;
    return 0;
}

}  // namespace
}  // namespace soko

int main(int argc, char **argv) { return soko::batch_main(argc, argv); }
