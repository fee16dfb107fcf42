// The command line of sokobatch: positional words, options with or without
// "=", and the words after "--" that go to the solver.
#include "tools/batch/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace soko {

namespace {

// Upper limit for both --jobs and --threads, low enough for the casts to int below.
constexpr int MAX_JOBS = 256;

// Goes to stdout when asked for with --help and to stderr after a mistake.
void usage(FILE *to) {
    fputs("Usage: sokobatch LEVELFILE [FROM [TO]] [options] [-- SOLVER-OPTIONS]\n"
          "       sokobatch --merge REPORT... [--verify LEVELFILE] [--solutions FILE]\n"
          "                 [--report FILE] [--sok FILE] [--html FILE]\n"
          "Solves the boards numbered FROM to TO (all boards without FROM, FROM to the\n"
          "last board without TO), each in its own solver process, and prints a table.\n"
          "LEVELFILE is a level file, or a collection in the common text form whose\n"
          "boards are numbered 1, 2, ... in order.\n"
          "   --time SECONDS    wall-clock limit per board (default 60)\n"
          "   --moves           solve with a minimum of moves (default: pushes)\n"
          "   --bound           prune with a lower bound on the pushes still needed\n"
          "   --best            with --bound: also the fewest moves of the solutions with\n"
          "                     the fewest pushes (with --moves: the fewest pushes)\n"
          "   --jobs N          boards solved at once (default 1)\n"
          "   --threads N       as --bound, each board searched with N processors\n"
          "   --shard K/N       only the boards at positions K, K + N, K + 2N, ... of those\n"
          "                     selected, for runs spread over N machines\n"
          "   --solver PATH     the solver (default: sokosolve next to sokobatch)\n"
          "   --solutions FILE  one solution line per board (default: LEVELFILE's name\n"
          "                     with the extension .solutions, or .K-of-N.solutions with\n"
          "                     --shard, in the current folder)\n"
          "   --report FILE     the table as tab-separated values, with the solutions\n"
          "   --sok FILE        the collection with a \"Solution\" after each solved board\n"
          "   --html FILE       a page with the table, a plot and a replay of each solution\n"
          "   --no-time         leave the seconds out of the table\n"
          "   --quiet           no progress line on standard error\n"
          "   --progress SECONDS  when standard error is no terminal, a progress line\n"
          "                     every SECONDS (default 30; 0: none)\n"
          "   --merge           put the reports of the shards of a batch together: the\n"
          "                     table and the solutions file of the whole batch\n"
          "   --verify LEVELFILE  with --merge: replay every solution on the boards of\n"
          "                     LEVELFILE, the collection of the reports\n"
          "Words after -- are passed on to the solver.\n",
          to);
}

// Takes digits only, so a sign, a space or an empty string is refused and the result lies from 0
// to 2147483647. *value is written only on success.
bool parse_count(const char *s, long *value) {
    if (*s == '\0') return false;
    long v = 0;
    for (const char *p = s; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Tested after each digit, so a long row of digits is refused early, before v can outgrow
        // a 64-bit long.
        if (v > 2147483647L) return false;
    }
    *value = v;
    return true;
}

bool parse_seconds(const char *s, double *value) {
    // strtod itself would accept a sign or a leading space, so these are turned away first.
    if (*s == '\0' || *s == '-' || *s == '+' || *s == ' ') return false;
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    double v = strtod(s, &end);
    // *end catches trailing text such as "60s", and also words with no number at all, where end
    // stays at s. isfinite is needed for "nan", which would pass both comparisons.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 1e7) return false;
    *value = v;
    return true;
}

// Seconds from 0 (none) up.
bool parse_progress(const char *s, double *value) {
    // parse_seconds refuses 0, so it is handled here, and only in this spelling: "0.0" is an
    // error.
    if (strcmp(s, "0") == 0) {
        *value = 0;
        return true;
    }
    return parse_seconds(s, value);
}

// Drops the folder and the last extension: "sets/easy.txt" with shard 2 of 4 gives
// "easy.2-of-4.solutions", so shards run in one folder write to different files.
std::string default_solutions_name(const char *level_path, long shard, long shards) {
    std::string name = level_path;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A dot at the very start is no extension; cutting there would leave an empty name.
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    if (shards > 0) name += "." + std::to_string(shard) + "-of-" + std::to_string(shards);
    return name + ".solutions";
}

// "K/N" with K from 1 to N.
bool parse_shard(const std::string &s, long *shard, long *shards) {
    // Splits at the first slash; in "1/2/3" the rest, "2/3", is then refused by parse_count. The
    // numbers may already be stored when the range check fails, so the caller must give up on
    // false.
    size_t slash = s.find('/');
    if (slash == std::string::npos) return false;
    const std::string k = s.substr(0, slash), n = s.substr(slash + 1);
    return parse_count(k.c_str(), shard) && parse_count(n.c_str(), shards) && *shard >= 1 &&
           *shard <= *shards;
}

// Asks Linux for the path of the running program, since argv[0] may have no folder when the shell
// found the program through PATH.
std::string solver_beside(const char *argv0) {
    char buf[PATH_MAX];
    // readlink does not end the string with a zero, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self;
    if (n > 0) {
        buf[n] = '\0';
        self = buf;
    } else {
        self = argv0;
    }
    size_t slash = self.rfind('/');
    // The slash is kept with the folder: "/opt/soko/sokobatch" gives "/opt/soko/sokosolve".
    return slash == std::string::npos ? std::string("./sokosolve")
                                      : self.substr(0, slash + 1) + "sokosolve";
}

}  // namespace

// Returns 0 to go on, 1 after a mistake reported on stderr, and 2 after --help. The loop takes
// options and positional words in any order, so checks that involve several of them wait until
// after it. Settings that no word touches keep the values *s came in with.
int parse_batch_command_line(int argc, char **argv, BatchSettings *s) {
    std::vector<const char *> positional;
    std::string run_only;  // the first option given that a merge cannot use
    for (int k = 1; k < argc; k++) {
        std::string arg = argv[k];
        // Everything after this word goes to the solver unread, even words that look like options
        // of sokobatch.
        if (arg == "--") {
            if (run_only.empty()) run_only = "--";
            for (k++; k < argc; k++) s->solver_extra.push_back(argv[k]);
            break;
        }
        // An empty word or a lone "-" counts as positional.
        if (arg.size() < 2 || arg[0] != '-') {
            positional.push_back(argv[k]);
            continue;
        }
        std::string name = arg, value;
        bool has_value = false;
        size_t eq = arg.find('=');
        // Splits at the first "=", so the value may itself contain one. Short options are not
        // split.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        // An option that needs a value must be listed here as well as in the chain below;
        // otherwise its value would be taken as a positional word.
        const bool takes_value = name == "--time" || name == "--jobs" || name == "--threads" || name == "--solver" ||
                                 name == "--solutions" || name == "--shard" || name == "--report" ||
                                 name == "--sok" || name == "--html" || name == "--progress" ||
                                 name == "--verify";
        if (takes_value && !has_value) {
            if (k + 1 >= argc) {
                fprintf(stderr, "sokobatch: %s needs a value\n", name.c_str());
                return 1;
            }
            // Takes the next word whatever it looks like and steps over it: in "--time --moves",
            // "--moves" becomes the value and is then refused as a number of seconds.
            value = argv[++k];
        } else if (!takes_value && has_value) {
            fprintf(stderr, "sokobatch: %s takes no value\n", name.c_str());
            return 1;
        }
        // Only noted here, because --merge may still follow later on the command line. Options for
        // output, --no-time and --quiet are not in the list, so they go with a merge.
        if (run_only.empty() && (name == "--time" || name == "--jobs" || name == "--threads" || name == "--solver" ||
                                 name == "--shard" || name == "--moves" || name == "--bound" ||
                                 name == "--best" || name == "--progress"))
            run_only = name;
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
            // parse_count must come first: count has no value until it succeeds.
            if (!parse_count(value.c_str(), &count) || count < 1 || count > MAX_JOBS) {
                fprintf(stderr, "sokobatch: --jobs needs a number from 1 to %d: %s\n", MAX_JOBS,
                        value.c_str());
                return 1;
            }
            s->jobs = static_cast<int>(count);
        } else if (name == "--threads") {
            if (!parse_count(value.c_str(), &count) || count < 1 || count > MAX_JOBS) {
                fprintf(stderr, "sokobatch: --threads needs a number from 1 to %d: %s\n", MAX_JOBS,
                        value.c_str());
                return 1;
            }
            // --threads turns on the bound by itself, as --best does below.
            s->bound = true;
            s->threads = static_cast<int>(count);
        } else if (name == "--shard") {
            if (!parse_shard(value, &s->shard, &s->shards)) {
                fprintf(stderr, "sokobatch: --shard needs K/N with K from 1 to N: %s\n",
                        value.c_str());
                return 1;
            }
        } else if (name == "--solver") {
            s->solver = value;
        } else if (name == "--solutions") {
            s->solutions = value;
        } else if (name == "--report") {
            s->report = value;
        } else if (name == "--sok") {
            s->sok = value;
        } else if (name == "--html") {
            s->html = value;
        } else if (name == "--verify") {
            s->verify = value;
        } else if (name == "--progress") {
            if (!parse_progress(value.c_str(), &s->progress)) {
                fprintf(stderr, "sokobatch: --progress needs a number of seconds, 0 for none: %s\n",
                        value.c_str());
                return 1;
            }
        } else if (name == "--merge") {
            s->merge = true;
        } else if (name == "--moves") {
            s->moves = true;
        } else if (name == "--bound") {
            s->bound = true;
        } else if (name == "--best") {
            s->bound = true;
            s->best = true;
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
    // A merge returns from this block, so the defaults for the solver and the solutions file at
    // the end are not filled in for it.
    if (s->merge) {
        if (!run_only.empty()) {
            fprintf(stderr, "sokobatch: %s does not go with --merge\n", run_only.c_str());
            return 1;
        }
        if (positional.empty()) {
            usage(stderr);
            return 1;
        }
        for (const char *p : positional) s->merge_reports.push_back(p);
        // The reports are not enough to write the collection; its boards come from the file given
        // with --verify.
        if (!s->sok.empty() && s->verify.empty()) {
            fprintf(stderr, "sokobatch: --sok with --merge needs the collection: give it with "
                            "--verify LEVELFILE\n");
            return 1;
        }
        return 0;
    }
    if (!s->verify.empty()) {
        fprintf(stderr, "sokobatch: --verify goes with --merge only (a run replays every solution)\n");
        return 1;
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
    // parse_count never gives a number below 0, so a negative TO means that none was given and
    // there is nothing to compare.
    if (s->to >= 0 && s->to < s->from) {
        fprintf(stderr, "sokobatch: TO (%ld) is below FROM (%ld)\n", s->to, s->from);
        return 1;
    }
    // Defaults come last, as the name of the solutions file depends on the level path and the
    // shard. An empty value, as in "--solver=", also gets the default.
    if (s->solver.empty()) s->solver = solver_beside(argv[0]);
    if (s->solutions.empty())
        s->solutions = default_solutions_name(s->level_path, s->shard, s->shards);
    return 0;
}

}  // namespace soko
