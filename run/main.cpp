#include "run/run.h"

int main(int argc, char **argv) { return soko::run_start_up(argc, argv); }
