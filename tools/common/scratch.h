// A private folder for the files a tool hands to the programs it runs.
#pragma once

#include <string>

namespace soko {

// Makes a folder only its owner can enter, named after the tool, under
// $TMPDIR or else /tmp. 0, or 1 with the reason in *error.
int make_scratch_folder(const char *tool, std::string *path, std::string *error);

// Removes the folder and the files in it; nothing when path is empty.
void remove_scratch_folder(const std::string &path);

}  // namespace soko
