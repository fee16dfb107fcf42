// Writing files whole: a pipe or a device keeps its place, a link keeps
// pointing at the file it names.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/common/scratch.h"
#include "tools/common/sha256.h"
#include "tools/common/text.h"

namespace soko {
namespace {

struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::string error;
        EXPECT_EQ(make_scratch_folder("tools_text", &path, &error), 0) << error;
    }
    ~ScratchFolder() { remove_scratch_folder(path); }
    int entries() const {
        int n = 0;
        if (DIR *d = opendir(path.c_str())) {
            // The folder's own lock file is not one of the files written.
            while (dirent *e = readdir(d)) n += e->d_name[0] != '.' && strcmp(e->d_name, "lock") != 0;
            closedir(d);
        }
        return n;
    }
};

std::string read_file(const std::string &path) {
    std::string text, error;
    EXPECT_EQ(read_whole_file(path.c_str(), &text, &error), 0) << error;
    return text;
}

TEST(WriteFile, PipeIsWrittenNotReplaced) {
    ScratchFolder dir;
    const std::string fifo = dir.path + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A reader that is open already, so that neither side waits.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string error;
    ASSERT_EQ(write_file_atomically(fifo.c_str(), "R\n\nL\n", &error), 0) << error;
    char buf[64];
    ssize_t got = read(reader, buf, sizeof buf);
    close(reader);
    ASSERT_EQ(got, 5);
    EXPECT_EQ(std::string(buf, 5), "R\n\nL\n");
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(WriteFile, LinkKeepsPointingAtItsFile) {
    ScratchFolder dir;
    const std::string file = dir.path + "/file", link = dir.path + "/link";
    std::string error;
    ASSERT_EQ(write_file_atomically(file.c_str(), "old\n", &error), 0) << error;
    ASSERT_EQ(symlink("file", link.c_str()), 0);
    ASSERT_EQ(write_file_atomically(link.c_str(), "new\n", &error), 0) << error;
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(file), "new\n");
}

TEST(WriteFile, FileIsReplacedWhole) {
    ScratchFolder dir;
    const std::string file = dir.path + "/file";
    std::string error;
    ASSERT_EQ(write_file_atomically(file.c_str(), "a much longer first text\n", &error), 0) << error;
    ASSERT_EQ(write_file_atomically(file.c_str(), "short\n", &error), 0) << error;
    EXPECT_EQ(read_file(file), "short\n");
    EXPECT_EQ(dir.entries(), 1) << "a temporary file was left behind";
}

TEST(VisibleText, ControlCharactersAndBrokenBytesAreShown) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Level 1", "Level 1"},
        {"\x1b]0;pwned\x07", "^[]0;pwned^G"},          // a terminal title sequence
        {"tab\there\r\n", "tab^Ihere^M^J"},
        {std::string("nul\0del\x7f", 8), "nul^@del^?"},
        {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80"},  // UTF-8 text stays
        {"csi\x9b" "2J", "csi\\x9B2J"},                // an 8-bit control byte
        {"c1\xc2\x9b", "c1\\xC2\\x9B"},              // the same control in UTF-8
        {"cut\xc3", "cut\\xC3"},                       // a sequence cut short
        {"over\xc0\xaf", "over\\xC0\\xAF"},          // an overlong form
        {"sur\xed\xa0\x80", "sur\\xED\\xA0\\x80"},  // a surrogate
    };
    for (const auto &c : cases) EXPECT_EQ(visible_text(c.in), c.out) << c.in;
}

// Digests worked out with sha256sum; lengths around the padding boundaries.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(std::string(55, 'a')), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
    EXPECT_EQ(sha256_hex(std::string(56, 'a')), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
    EXPECT_EQ(sha256_hex(std::string(64, 'a')), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
    EXPECT_EQ(sha256_hex(std::string(1000, 'x')), "44f8354494a5ba03ba1792a8d3e9c534c47a9181980fde7a3f44b06ef2ae7c7f");
}

}  // namespace
}  // namespace soko
