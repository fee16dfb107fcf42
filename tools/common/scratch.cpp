// A private folder for the files a tool hands to the programs it runs. Its
// lock file tells a live folder from one left by a process killed outright:
// the lock is taken before the file gets its name, and the kernel drops it
// when the process ends, however it ends.
#include "tools/common/scratch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace soko {

namespace {

// The folders made by this process and the descriptors of their locks.
std::vector<std::pair<std::string, int>> held;

std::string scratch_base() {
    const char *base = getenv("TMPDIR");
    return base == nullptr || *base == '\0' ? std::string("/tmp") : std::string(base);
}

void remove_folder_files(const std::string &path) {
    if (DIR *dir = opendir(path.c_str())) {
        std::vector<std::string> names;
        while (dirent *e = readdir(dir))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(dir);
        for (const std::string &n : names) unlink((path + "/" + n).c_str());
    }
    rmdir(path.c_str());
}

// Takes the folder's lock under a temporary name and then names it "lock",
// so that a "lock" file is always held while its maker lives.
int lock_folder(const std::string &path) {
    std::string tmp = path + "/lock.XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX) != 0 || rename(name.data(), (path + "/lock").c_str()) != 0) {
        close(fd);
        unlink(name.data());
        return -1;
    }
    return fd;
}

}  // namespace

int make_scratch_folder(const char *tool, std::string *path, std::string *error) {
    const std::string base = scratch_base();
    std::string name = base + "/" + tool + ".XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        *error = "cannot make a folder in " + base + ": " + strerror(errno);
        return 1;
    }
    *path = buf.data();
    const int fd = lock_folder(*path);
    if (fd < 0) {
        *error = "cannot make a folder in " + base + ": " + strerror(errno);
        remove_folder_files(*path);
        return 1;
    }
    held.push_back({*path, fd});
    return 0;
}

void remove_scratch_folder(const std::string &path) {
    if (path.empty()) return;
    remove_folder_files(path);
    for (size_t k = 0; k < held.size(); k++)
        if (held[k].first == path) {
            close(held[k].second);
            held.erase(held.begin() + static_cast<long>(k));
            break;
        }
}

void clean_stale_scratch_folders(const char *tool) {
    const std::string base = scratch_base();
    const std::string prefix = std::string(tool) + ".";
    DIR *dir = opendir(base.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (dirent *e = readdir(dir)) {
        const std::string n = e->d_name;
        if (n.size() != prefix.size() + 6 || n.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = base + "/" + n;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
        bool ours = false;
        for (const auto &h : held) ours = ours || h.first == path;
        if (ours) continue;
        const int fd = open((path + "/lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Held: the folder is in use. Free: its maker is gone.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) stale.push_back(path);
        close(fd);
    }
    closedir(dir);
    for (const std::string &path : stale) remove_folder_files(path);
}

}  // namespace soko
