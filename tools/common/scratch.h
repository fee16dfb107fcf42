// A private folder for the files a tool hands to the programs it runs.
#pragma once

#include <string>

namespace soko {

// Makes a folder only its owner can enter, named after the tool, under
// $TMPDIR or else /tmp. The folder holds a file "lock" that this process
// keeps locked while the folder is in use. 0, or 1 with the reason in *error.
int make_scratch_folder(const char *tool, std::string *path, std::string *error);

// Removes the folder and the files in it; nothing when path is empty.
void remove_scratch_folder(const std::string &path);

// Removes the tool's folders under $TMPDIR (or /tmp) that a process killed
// outright left behind: folders of this user whose lock no process holds.
// A folder without a lock file is left alone.
void clean_stale_scratch_folders(const char *tool);

}  // namespace soko
