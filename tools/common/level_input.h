// What the batch and the verifier read: a level file, or a collection in the
// common text form, which is converted on the way.
#pragma once

#include <string>
#include <vector>

#include "tools/common/collection.h"

namespace soko {

struct LevelInput {
    std::string original;             // the file as read
    std::string text;                 // a level file: as read, or converted
    bool collection = false;          // boards numbered 1, 2, ... in collection order
    std::vector<std::string> titles;  // collection: titles[k] is board k + 1's
    std::vector<CollectionBoard> boards;  // collection: its boards as read
};

// A file with header lines is a level file. A file without them is a
// collection when the collection reader accepts it, unless it is one board
// that the solver reads as it stands; such a board is also taken as it is
// when the reader refuses it (fewer boxes than targets, say). Any other
// file the reader refuses is refused with the reader's reason.
// 0, or 1 with the reason in *error (for a collection "PATH:LINE: board N: reason").
int read_level_input(const char *path, LevelInput *in, std::string *error);

}  // namespace soko
