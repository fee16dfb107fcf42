// Running the solver on the boards of a batch: each run is started without a
// shell in a process group of its own, its output read through pipes; at its
// limit the group gets SIGTERM, then SIGKILL after a grace period, and every
// process is reaped. A run dies with the batch (PR_SET_PDEATHSIG) and has a
// CPU limit a little above its time limit.
#include "tools/batch/runner.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/batch/progress.h"
#include "tools/batch/result.h"
#include "tools/common/output.h"

namespace soko {

namespace {

constexpr double GRACE_SECONDS = 2.0;   // between SIGTERM and SIGKILL
constexpr size_t OUTPUT_CAP = 1 << 20;  // bytes kept of each stream of a run
constexpr rlim_t CPU_MARGIN_SECONDS = 5;  // CPU time past the wall-clock limit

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

}  // namespace

std::vector<std::string> solver_words(const BatchSettings &s) {
    std::vector<std::string> words = {"-q", "-t", "-h"};
    if (s.moves) words.push_back("-m");
    if (s.bound) words.push_back("-a");
    if (s.best) words.push_back("-o");
    if (s.threads > 1) {
        words.push_back("-j");
        words.push_back(std::to_string(s.threads));
    }
    for (const std::string &w : s.solver_extra) words.push_back(w);
    return words;
}

double now_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int batch_stop_signal() { return static_cast<int>(stop_signal); }

void install_batch_signals() {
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
}

namespace {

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
int start_job(const BatchSettings &s, const char *level_path, const BatchTask &t, Job *j,
              std::string *reason) {
    std::vector<std::string> words = {s.solver, level_path};
    if (t.number >= 0) words.push_back(std::to_string(t.number));
    for (const std::string &w : solver_words(s)) words.push_back(w);
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2] = {-1, -1}, exec_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        *reason = std::string("cannot make a pipe: ") + strerror(errno);
        return 1;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0 || pipe2(exec_pipe, O_CLOEXEC) != 0) {
        *reason = std::string("cannot make a pipe: ") + strerror(errno);
        close(out_pipe[0]);
        close(out_pipe[1]);
        if (err_pipe[0] >= 0) {
            close(err_pipe[0]);
            close(err_pipe[1]);
        }
        return 1;
    }
    // The CPU limit backs the wall-clock limit up when this process cannot
    // watch it (stopped, say); whole seconds, with a margin.
    const rlim_t cpu = static_cast<rlim_t>(std::ceil(s.seconds)) + CPU_MARGIN_SECONDS;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child: only calls that are safe after fork, then exec.
        setpgid(0, 0);  // its own group, so that ending a run also ends anything it started
        // It dies with the batch, even a batch killed outright; a batch that
        // died before this took effect is seen in getppid.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        struct rlimit limit = {cpu, cpu + CPU_MARGIN_SECONDS};
        setrlimit(RLIMIT_CPU, &limit);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0) {
            int e = errno;
            if (write(exec_pipe[1], &e, sizeof e) < 0) _exit(127);
            _exit(127);
        }
        if (in > 2) close(in);
        execv(s.solver.c_str(), argv.data());
        int e = errno;
        if (write(exec_pipe[1], &e, sizeof e) < 0) _exit(127);
        _exit(127);
    }
    const int fork_errno = errno;
    if (pid > 0) setpgid(pid, pid);  // also here, so that the group exists before any kill
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(exec_pipe[1]);
    int exec_errno = 0;
    if (pid > 0) {
        // The pipe closes at a successful exec; else it brings the error.
        ssize_t got;
        while ((got = read(exec_pipe[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {
        }
        if (got != static_cast<ssize_t>(sizeof exec_errno)) exec_errno = 0;
    }
    close(exec_pipe[0]);
    if (pid < 0 || exec_errno != 0) {
        *reason = std::string("cannot start the solver: ") + strerror(pid < 0 ? fork_errno : exec_errno);
        if (pid > 0) {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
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

}  // namespace

int run_tasks(const BatchSettings &s, const char *level_path, const std::string &level_text,
              std::vector<BatchTask> *tasks) {
    std::vector<Job> running;
    size_t next = 0;
    Progress progress;
    progress_start(s, tasks->size(), &progress);
    // A reader of the progress that went away stops the batch, as a closed
    // pipe stops the solver.
    const auto show = [&](bool changed) {
        progress.running = running.size();
        if (progress_show(s, &progress, changed) != 0 && stop_signal == 0) stop_signal = SIGPIPE;
    };
    show(true);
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
            if (start_job(s, level_path, (*tasks)[j.task], &j, &reason) != 0) {
                BatchTask &t = (*tasks)[j.task];
                t.result = RUN_ERROR;
                t.note = reason;
                progress.done++;
                progress.by_result[RUN_ERROR]++;
                show(true);
                continue;
            }
            running.push_back(j);
            show(true);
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
            BatchTask &t = (*tasks)[j.task];
            t.seconds = now_seconds() - j.started;
            judge_run(level_text, j.text[0], j.text[1], status, j.term_sent, &t);
            if (stopping && t.result == RUN_TIMEOUT) {
                t.result = RUN_ERROR;
                t.note = "batch stopped";
            }
            progress.done++;
            progress.by_result[t.result]++;
            running.erase(running.begin() + static_cast<long>(k));
            show(true);
        }
        show(false);
    }
    progress.running = 0;
    // A closed pipe found by the last line leaves the batch whole: its files
    // are written, and then it ends (batch_stop_signal() says so).
    if (progress_end(s, &progress) != 0 && stop_signal == 0) stop_signal = SIGPIPE;
    return stopping ? 1 : 0;
}

}  // namespace soko
