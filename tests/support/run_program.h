// Runs the built program as "sokosolve" and collects what it printed.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board_io.h"

namespace soko_test {

struct RunResult {
    std::string out;
    std::string err;
    int status;
};

// In the child of a fork: becomes the program, named "sokosolve", with args.
[[noreturn]] inline void exec_program(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("sokosolve"));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(SOKOSOLVE_PATH, argv.data());
    _exit(127);
}

inline RunResult run_program(const std::vector<std::string> &args, const std::string &cwd = FIXTURE_DIR) {
    std::string out_path = scratch_dir() + "/stdout.txt", err_path = scratch_dir() + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        int fo = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fe = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fo, 1);
        dup2(fe, 2);
        exec_program(args);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return RunResult{read_file(out_path), read_file(err_path), WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1};
}

}  // namespace soko_test
