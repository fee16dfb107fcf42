// Any bytes as an argument vector: words are separated by zero bytes and follow
// "sokosolve -d", so the whole start-up sequence runs (options, key file,
// compare mode, reading, preparation, statistics, printing) but never
// allocates the table or searches: no later option clears -d, and a table and
// a search would make one input cost seconds. The run takes place in a
// scratch folder with a few level and key files; words holding a slash are
// refused, so that every path names a file of that folder or none.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "run/run.h"

using soko_fuzz::fail;

namespace {

constexpr size_t MAX_WORDS = 16;

void put_file(const char *name, const std::string &content) {
    FILE *f = fopen(name, "wb");
    if (f == nullptr) fail("scratch file");
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

void make_scratch_folder() {
    char templ[] = "/tmp/sokofuzz_cli_XXXXXX";
    const char *dir = mkdtemp(templ);
    if (dir == nullptr || chdir(dir) != 0) fail("scratch folder");
    put_file("a",
             ">1\n#######\n#@    #\n# $   #\n#    .#\n#######\n"
             ">2\n  #####\n###   #\n#.@$  #\n### $.#\n#.##$ #\n# # . ##\n#$ *$$.#\n#   .  #\n########\n"
             ">0\n#####\n#@$.#\n#####\n");
    put_file("b", "#####\n#.$@#\n#####\n");
    put_file("c", "#####\n#.###\n#$###\n#@###\n#####\n");
    std::string keys;
    char value[24];
    for (int k = 0; k < 32768; ++k) {
        snprintf(value, sizeof value, "0x%016llX\n",
                 0x9E3779B97F4A7C15ull * static_cast<unsigned long long>(k + 1));
        keys += value;
    }
    put_file("k", keys);
    if (mkdir("d", 0755) != 0) fail("scratch folder");
}

std::vector<char> words;
std::vector<char *> argv;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    soko_fuzz::silence_stdout();
    make_scratch_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    words.assign(data, data + size);
    words.push_back('\0');
    for (char ch : words)
        if (ch == '/') return 0;
    static char program[] = "sokosolve";
    static char print_only[] = "-d";
    argv.clear();
    argv.push_back(program);
    argv.push_back(print_only);
    size_t start = 0;
    for (size_t i = 0; i < words.size() && argv.size() < MAX_WORDS + 2; ++i) {
        if (words[i] != '\0') continue;
        argv.push_back(&words[start]);
        start = i + 1;
    }
    argv.push_back(nullptr);
    soko_fuzz::reset_state();
    int status = soko::run_start_up(static_cast<int>(argv.size() - 1), argv.data());
    if (status != 0 && status != 1) fail("exit status neither 0 nor 1");
    return 0;
}
