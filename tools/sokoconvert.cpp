// sokoconvert: turns a collection in the common text forms into a level file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/collection.h"
#include "tools/common/output.h"
#include "tools/common/text.h"

namespace soko {
namespace {

// Converts a text collection into a level file in one pass: convert_main reads the whole input,
// parses it into boards and formats them all into one string before it writes anything. A bad
// argument, an unreadable input or a parse error therefore ends the run with status 1 and leaves
// the output untouched. The listing comes last, on whichever standard stream the level text does
// not use, so a pipe receives level text alone.
void usage(FILE *to) {
    fputs("Usage: sokoconvert [-q] IN [OUT]\n"
          "Reads the collection IN (boards separated by blank lines or text, with\n"
          "titles and comments, \"-\" or \"_\" as floor, run-length rows allowed) and\n"
          "writes it as a level file with \">N\" headers to OUT, or to standard output\n"
          "when OUT is missing or \"-\". The listing of the boards goes to standard\n"
          "output, or to standard error when the level file does.\n"
          "   -q: no listing\n",
          to);
}

// Numbers the boards from 1 in their order in the vector. The size is width by row count, so 19
// columns and 11 rows give "19x11", padded to seven characters to keep the columns in line.
void print_listing(FILE *to, const std::vector<CollectionBoard> &boards) {
    fputs("Board  Size     Boxes  Title\n", to);
    for (size_t k = 0; k < boards.size(); k++) {
        const CollectionBoard &b = boards[k];
        char size[32];
        snprintf(size, sizeof size, "%dx%zu", b.width, b.rows.size());
        fprintf(to, "%5zu  %-7s  %5d  %s\n", k + 1, size, b.boxes, visible_text(b.title).c_str());
    }
}

int convert_main(int argc, char **argv) {
    const char *in = nullptr;
    const char *out = nullptr;
    bool quiet = false;
    for (int k = 1; k < argc; k++) {
        const char *arg = argv[k];
        if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
            usage(stdout);
            return finish_standard_output("sokoconvert");
        }
        if (strcmp(arg, "-q") == 0 || strcmp(arg, "--quiet") == 0) {
            // A lone "-" fails the second test below and falls through to the file names, which is
            // how it can be given as OUT.
            quiet = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            fprintf(stderr, "sokoconvert: unknown option %s\n", arg);
            usage(stderr);
            return 1;
        } else if (in == nullptr) {
            in = arg;
        } else if (out == nullptr) {
            out = arg;
        } else {
            fprintf(stderr, "sokoconvert: too many arguments\n");
            usage(stderr);
            return 1;
        }
    }
    if (in == nullptr) {
        usage(stderr);
        return 1;
    }
    const bool to_stdout = out == nullptr || strcmp(out, "-") == 0;
    // This has to come before the write, or a conversion onto its own input would replace the
    // collection.
    if (!to_stdout && same_file(in, out)) {
        fprintf(stderr, "sokoconvert: the output %s is the input %s\n", out, in);
        return 1;
    }

    std::string text, error;
    if (read_whole_file(in, &text, &error) != 0) {
        fprintf(stderr, "sokoconvert: %s\n", error.c_str());
        return 1;
    }
    std::vector<CollectionBoard> boards;
    CollectionError problem;
    if (parse_collection(text, &boards, &problem) != 0) {
        fprintf(stderr, "sokoconvert: %s\n", describe_collection_error(in, problem).c_str());
        return 1;
    }
    const std::string level_text = format_level_file(boards);
    if (to_stdout) {
        fwrite(level_text.data(), 1, level_text.size(), stdout);
        // Finishing the stream here means that the listing reports the boards as written only
        // after the level text has gone out without an error.
        if (finish_standard_output("sokoconvert") != 0) return 1;
    } else if (write_file_atomically(out, level_text, &error) != 0) {
        fprintf(stderr, "sokoconvert: %s\n", error.c_str());
        return 1;
    }
    if (!quiet) {
        FILE *listing = to_stdout ? stderr : stdout;
        print_listing(listing, boards);
        fprintf(listing, "%zu board%s written to %s\n", boards.size(), boards.size() == 1 ? "" : "s",
                to_stdout ? "standard output" : out);
    }
    // With OUT a file, this call catches a failed write of the listing and turns it into status 1.
    return finish_standard_output("sokoconvert");
}

}  // namespace
}  // namespace soko

int main(int argc, char **argv) { return soko::convert_main(argc, argv); }
