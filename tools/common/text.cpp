// Small text helpers shared by the companion tools.
#include "tools/common/text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace soko {

int read_whole_file(const char *path, std::string *text, std::string *error) {
    text->clear();
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        *error = std::string("cannot open ") + path + ": " + strerror(errno);
        return 1;
    }
    char chunk[65536];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            *error = std::string("cannot read ") + path + ": " + strerror(errno);
            close(fd);
            return 1;
        }
        if (got == 0) break;
        text->append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return 0;
}

void split_lines(const std::string &text, std::vector<std::string> *lines) {
    lines->clear();
    size_t start = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        char ch = text[i];
        if (ch == '\n' || ch == '\r') {
            lines->push_back(text.substr(start, i - start));
            i += (ch == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            i++;
        }
    }
    if (start < n) lines->push_back(text.substr(start));
}

namespace {

int write_all(int fd, const char *path, const std::string &text, std::string *error) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            *error = std::string("cannot write ") + path + ": " + strerror(errno);
            return 1;
        }
        done += static_cast<size_t>(put);
    }
    return 0;
}

}  // namespace

int write_file_atomically(const char *path, const std::string &text, std::string *error) {
    // A device or a pipe (/dev/null, /dev/stdout) is written as it is:
    // renaming over it would put a plain file in its place.
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        int fd = open(path, O_WRONLY);
        if (fd < 0) {
            *error = std::string("cannot write ") + path + ": " + strerror(errno);
            return 1;
        }
        int rc = write_all(fd, path, text, error);
        if (close(fd) != 0 && rc == 0) {
            *error = std::string("cannot write ") + path + ": " + strerror(errno);
            rc = 1;
        }
        return rc;
    }
    // Through a link to a file, the file is replaced, not the link.
    std::string target = path;
    struct stat lst;
    if (lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char *real = realpath(path, nullptr)) {
            target = real;
            free(real);
        }
    }
    std::string tmp = target + ".tmpXXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = std::string("cannot create ") + path + ": " + strerror(errno);
        return 1;
    }
    if (write_all(fd, path, text, error) != 0) {
        close(fd);
        unlink(name.data());
        return 1;
    }
    // mkstemp creates the file private; a converted collection is an ordinary file.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    if (close(fd) != 0) {
        *error = std::string("cannot write ") + path + ": " + strerror(errno);
        unlink(name.data());
        return 1;
    }
    if (rename(name.data(), target.c_str()) != 0) {
        *error = std::string("cannot write ") + path + ": " + strerror(errno);
        unlink(name.data());
        return 1;
    }
    return 0;
}

std::string describe_char(char ch) {
    unsigned char u = static_cast<unsigned char>(ch);
    if (ch == '\t') return "tab";
    if (u < 32 || u >= 127) {
        char buf[16];
        snprintf(buf, sizeof buf, "byte 0x%02X", u);
        return buf;
    }
    return std::string("'") + ch + "'";
}

}  // namespace soko
