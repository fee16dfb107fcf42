/*
 * Runs the program, then turns unwritable standard output into exit status 1.
 */
#include "run/run.h"

int main(int argc, char **argv) {
    int status = soko::run_start_up(argc, argv);
    if (soko::flush_stdout() != 0) status = 1;
    return status;
}
