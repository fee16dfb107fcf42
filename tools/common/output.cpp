// What a tool writes: standard output, and the files it will write.
#include "tools/common/output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tools/common/text.h"

namespace soko {

// Covers the two places where a tool's writing can fail: standard output at the end of a run, and
// an output path that cannot be used. finish_standard_output hands a vanished reader to
// end_by_closed_pipe, which dies by the real signal so that the parent sees a SIGPIPE death. The
// path checks resolve links through write_target, as write_file_atomically does, so both judge the
// file that would be replaced.
void end_by_closed_pipe() {
    fflush(stderr);
    signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    // While blocked, a raised SIGPIPE would only stay pending, so resetting its action is not
    // enough.
    sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
    raise(SIGPIPE);
    _exit(1);
}

bool reader_gone(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return false;
    pollfd p = {fd, POLLOUT, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

int finish_standard_output(const char *tool) {
    // Cleared so that an EPIPE seen below comes from this flush. After an earlier failed write
    // ferror is still set but errno may stay 0, and then reader_gone asks the descriptor itself.
    errno = 0;
    if (fflush(stdout) == 0 && !ferror(stdout)) return 0;
    if (errno == EPIPE || reader_gone(1)) end_by_closed_pipe();
    fprintf(stderr, "%s: cannot write to standard output\n", tool);
    return 1;
}

int check_writable(const char *path, std::string *error) {
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = std::string("cannot write ") + path + ": " + strerror(EISDIR);
        return 1;
    }
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        if (access(path, W_OK) == 0) return 0;
        *error = std::string("cannot write ") + path + ": " + strerror(errno);
        return 1;
    }
    // Same folder and name pattern as the temporary file of write_file_atomically, so a folder
    // that refuses new files is found here without touching the target.
    const std::string tmp = write_target(path) + ".tmpXXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = std::string("cannot create ") + path + ": " + strerror(errno);
        return 1;
    }
    close(fd);
    unlink(name.data());
    return 0;
}

namespace {

// The folder part of a path ("." for none) and its last name.
void split_path(const std::string &path, std::string *folder, std::string *name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *name = path;
    } else {
        *folder = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

}  // namespace

bool same_file(const std::string &a, const std::string &b) {
    if (a.empty() || b.empty()) return false;
    struct stat sa, sb;
    const bool has_a = stat(a.c_str(), &sa) == 0, has_b = stat(b.c_str(), &sb) == 0;
    if (has_a || has_b)
        return has_a && has_b && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_dev == sb.st_dev &&
               sa.st_ino == sb.st_ino;
    // Neither exists yet: the same name in the same folder.
    std::string folder_a, name_a, folder_b, name_b;
    split_path(write_target(a.c_str()), &folder_a, &name_a);
    split_path(write_target(b.c_str()), &folder_b, &name_b);
    // Folders are compared by device and inode because their spelling can differ: out/x and
    // ./out/x name one file.
    return name_a == name_b && stat(folder_a.c_str(), &sa) == 0 && stat(folder_b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace soko
