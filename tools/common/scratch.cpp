// A private folder for the files a tool hands to the programs it runs.
#include "tools/common/scratch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace soko {

int make_scratch_folder(const char *tool, std::string *path, std::string *error) {
    const char *base = getenv("TMPDIR");
    if (base == nullptr || *base == '\0') base = "/tmp";
    std::string name = std::string(base) + "/" + tool + ".XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        *error = "cannot make a folder in " + std::string(base) + ": " + strerror(errno);
        return 1;
    }
    *path = buf.data();
    return 0;
}

void remove_scratch_folder(const std::string &path) {
    if (path.empty()) return;
    if (DIR *dir = opendir(path.c_str())) {
        std::vector<std::string> names;
        while (dirent *e = readdir(dir))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(dir);
        for (const std::string &n : names) unlink((path + "/" + n).c_str());
    }
    rmdir(path.c_str());
}

}  // namespace soko
