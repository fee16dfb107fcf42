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

namespace {

// Carries whole texts between files and memory and makes their bytes fit to show in messages. Both
// readers go through read_whole_fd, which applies the size and line limits while reading, so
// split_lines can work on a bounded text. For writing, write_target finds the file behind any
// links, and write_file_atomically fills a temporary file beside it and renames it into place,
// except for devices and pipes. Functions that return a status explain a failure in *error.
int read_whole_fd(int fd, const char *name, std::string *text, std::string *error) {
    text->clear();
    char chunk[65536];
    int rc = 0;
    size_t lines = 0;  // line ends; a CR LF split between two reads counts twice
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            *error = std::string("cannot read ") + name + ": " + strerror(errno);
            rc = 1;
            break;
        }
        if (got == 0) break;
        // Tested before the append, so the text never grows past the limit, even for an endless
        // input such as a pipe.
        if (text->size() + static_cast<size_t>(got) > MAX_INPUT_BYTES) {
            *error = std::string("cannot read ") + name + ": it is larger than " +
                     std::to_string(MAX_INPUT_BYTES >> 20) + " MiB";
            text->clear();
            rc = 1;
            break;
        }
        // A CR counts only when no LF follows it in this chunk, so CR LF is one line end, as in
        // split_lines.
        for (ssize_t k = 0; k < got; k++) lines += chunk[k] == '\n' || (chunk[k] == '\r' && !(k + 1 < got && chunk[k + 1] == '\n'));
        if (lines > MAX_INPUT_LINES) {
            *error = std::string("cannot read ") + name + ": it has more than " +
                     std::to_string(MAX_INPUT_LINES) + " lines";
            text->clear();
            rc = 1;
            break;
        }
        text->append(chunk, static_cast<size_t>(got));
    }
    return rc;
}

}  // namespace

int read_whole_file(const char *path, std::string *text, std::string *error) {
    text->clear();
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        *error = std::string("cannot open ") + path + ": " + strerror(errno);
        return 1;
    }
    const int rc = read_whole_fd(fd, path, text, error);
    close(fd);
    return rc;
}

int read_standard_input(std::string *text, std::string *error) {
    return read_whole_fd(0, "standard input", text, error);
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
            // Steps over CR LF as one line end: in "a\r\nb" the CR at 1 moves i to 3, where "b"
            // starts. LF CR is two line ends and gives an empty line between.
            i += (ch == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            i++;
        }
    }
    // Nothing is left over when the text ends with a line end, so "a\n" gives one line, not two.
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
        // write may take only part of the bytes; the next round goes on from there.
        done += static_cast<size_t>(put);
    }
    return 0;
}

}  // namespace

std::string write_target(const char *path) {
    // Through a link to a file, the file is replaced, not the link; also
    // through a link to a file yet to be made.
    std::string target = path;
    struct stat lst;
    for (int depth = 0; depth < 40 && lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode); depth++) {
        // realpath follows the whole chain at once but fails when the final file does not exist.
        // Then the links are followed one by one below, with the 40 rounds as a stop for links
        // that form a loop.
        if (char *real = realpath(target.c_str(), nullptr)) {
            target = real;
            free(real);
            break;
        }
        char buf[4096];
        const ssize_t n = readlink(target.c_str(), buf, sizeof buf - 1);
        if (n <= 0) break;
        // readlink adds no terminating null, so the length must come from n.
        const std::string to(buf, static_cast<size_t>(n));
        const size_t slash = target.rfind('/');
        // A relative link counts from the folder of the link, not from the working directory:
        // out/a pointing to b gives out/b.
        target = to[0] == '/' || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
    }
    return target;
}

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
        // Some write errors show up only at close. An error already reported by write_all is kept.
        if (close(fd) != 0 && rc == 0) {
            *error = std::string("cannot write ") + path + ": " + strerror(errno);
            rc = 1;
        }
        return rc;
    }
    const std::string target = write_target(path);
    std::string tmp = target + ".tmpXXXXXX";
    // mkstemp writes the chosen name into its argument, so it needs a writable, null-terminated
    // copy. The file lies beside the target because rename cannot cross file systems.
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
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // file gets mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    if (close(fd) != 0) {
        *error = std::string("cannot write ") + path + ": " + strerror(errno);
        unlink(name.data());
        return 1;
    }
    // The old file stays complete until this step, and a failure before or at it removes only the
    // temporary file.
    if (rename(name.data(), target.c_str()) != 0) {
        *error = std::string("cannot write ") + path + ": " + strerror(errno);
        unlink(name.data());
        return 1;
    }
    return 0;
}

namespace {

// The length of the UTF-8 sequence at s[k] that is printable text, or 0.
size_t printable_utf8(const std::string &s, size_t k) {
    const unsigned char lead = static_cast<unsigned char>(s[k]);
    size_t len;
    unsigned min;
    if (lead >= 0xC2 && lead <= 0xDF) len = 2, min = 0xA0;  // U+0080 to U+009F are controls
    else if (lead >= 0xE0 && lead <= 0xEF) len = 3, min = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) len = 4, min = 0x10000;
    else return 0;
    if (k + len > s.size()) return 0;
    // Keeps the payload bits of the lead byte: 5, 4 or 3 for lengths 2, 3 and 4. Each following
    // byte adds 6 more, so E2 82 AC gives 0x2, 0x82 and then 0x20AC.
    unsigned code = lead & (0x3Fu >> (len - 1));
    for (size_t i = 1; i < len; i++) {
        const unsigned char c = static_cast<unsigned char>(s[k + i]);
        if ((c & 0xC0) != 0x80) return 0;
        code = (code << 6) | (c & 0x3Fu);
    }
    // Below min the code is a control or was written longer than needed, as E0 80 80 for 0.
    // Surrogates are not characters either.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::string visible_text(const std::string &s) {
    std::string out;
    for (size_t k = 0; k < s.size();) {
        const unsigned char u = static_cast<unsigned char>(s[k]);
        if (u >= 32 && u < 127) {
            out += s[k++];
        } else if (u < 32 || u == 127) {
            out += '^';
            // Adding 64 gives the caret letter: 27 becomes '[', shown as ^[.
            out += u == 127 ? '?' : static_cast<char>(u + 64);
            k++;
        } else if (size_t len = printable_utf8(s, k)) {
            out.append(s, k, len);
            k += len;
        } else {
            // Only this one byte is escaped and the scan resumes at the next, so a broken sequence
            // does not swallow good text: C2 41 shows as \xC2A.
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
            k++;
        }
    }
    return out;
}

std::string describe_char(char ch) {
    unsigned char u = static_cast<unsigned char>(ch);
    if (ch == '\t') return "tab";
    // A single byte from 128 up is at most a piece of a UTF-8 character, so it is given by number.
    if (u < 32 || u >= 127) {
        char buf[16];
        snprintf(buf, sizeof buf, "byte 0x%02X", u);
        return buf;
    }
    return std::string("'") + ch + "'";
}

}  // namespace soko
