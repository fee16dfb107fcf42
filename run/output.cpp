// Standard output that cannot be written is an error of the run. A closed
// pipe is not seen here: its signal ends the program, as for any other tool.
#include <cstdio>

#include "run/run.h"

namespace soko {

namespace {
int output_failed = 0;
}  // namespace

int flush_stdout() {
    if (output_failed) return 1;
    if (fflush(stdout) == 0 && !ferror(stdout)) return 0;
    output_failed = 1;
    fputs("Couldn't write to standard output !\n", stderr);
    return 1;
}

}  // namespace soko
