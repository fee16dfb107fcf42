// The progress of a batch on standard error.
#include "tools/batch/progress.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "tools/batch/runner.h"
#include "tools/common/output.h"
#include "tools/common/solver_output.h"

namespace soko {

namespace {

// Builds one status line from the counters in Progress and writes it to standard error in one of
// two styles. progress_start has to run first, because it settles the start time, the total and
// whether descriptor 2 is a terminal, which the later calls read. On a terminal the line is
// rewritten in place; elsewhere it is kept in last, so that the closing call can tell whether it
// has anything new to say. Both writers end in a flush that tells the caller when the reader has
// gone.
std::string clock_time(double seconds) {
    const long t = static_cast<long>(seconds);
    char buf[32];
    snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    return buf;
}

// "[3/10] solved 2, unsolvable 0, timeout 1, error 0, running 2", then the
// time taken and an estimate of the time left unless the times are left out.
std::string status_line(const BatchSettings &s, const Progress &p) {
    char buf[160];
    snprintf(buf, sizeof buf, "[%d/%zu] solved %d, unsolvable %d, timeout %d, error %d, running %zu", p.done,
             p.total, p.by_result[RUN_SOLVED], p.by_result[RUN_UNSOLVABLE], p.by_result[RUN_TIMEOUT],
             p.by_result[RUN_ERROR], p.running);
    std::string line = buf;
    if (s.no_time) return line;
    const double elapsed = now_seconds() - p.start;
    line += "; " + clock_time(elapsed) + " elapsed, ";
    // Without a finished board there is no mean to go by, and the division below would be by zero.
    // With 3 of 10 done after 60 seconds it gives 60 / 3 * 7 = 140, shown as 0:02:20.
    if (p.done == 0) line += "time left unknown";
    else line += "about " + clock_time(elapsed / p.done * static_cast<double>(p.total - static_cast<size_t>(p.done))) + " left";
    return line;
}

int flushed() {
    // The error flag is looked at too, since the fprintf before may already have failed and left
    // nothing to flush. Failures other than a lost reader give 0 and do not stop the batch.
    return (fflush(stderr) != 0 || ferror(stderr)) && (errno == EPIPE || reader_gone(2)) ? 1 : 0;
}

}  // namespace

void progress_start(const BatchSettings &s, size_t total, Progress *p) {
    p->tty = isatty(2) != 0;
    p->start = now_seconds();
    p->next_line = p->start + s.progress;
    p->total = total;
}

int progress_show(const BatchSettings &s, Progress *p, bool changed) {
    if (s.quiet) return 0;
    const double now = now_seconds();
    if (p->tty) {
        const long second = static_cast<long>(now - p->start);
        // The clock is the only part that moves between changes, so one rewrite a second is
        // enough, and none without times.
        if (!changed && (s.no_time || second == p->shown_second)) return 0;
        p->shown_second = second;
        fprintf(stderr, "\r%s\033[K", status_line(s, *p).c_str());
        return flushed();
    }
    // A change alone writes nothing here. The test for 0 also guards the division below.
    if (s.progress <= 0 || now < p->next_line) return 0;
    // The next line on the same beat, however late this one came.
    p->next_line += s.progress * std::floor((now - p->next_line) / s.progress + 1);
    p->last = status_line(s, *p);
    fprintf(stderr, "%s\n", p->last.c_str());
    return flushed();
}

int progress_end(const BatchSettings &s, Progress *p) {
    if (s.quiet) return 0;
    if (p->tty) fprintf(stderr, "\r%s\033[K\n", status_line(s, *p).c_str());
    else if (s.progress > 0 && status_line(s, *p) != p->last) fprintf(stderr, "%s\n", status_line(s, *p).c_str());
    return flushed();
}

}  // namespace soko
