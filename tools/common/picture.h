// A board as a person reads it: the level symbols, one line per row.
#pragma once

#include <string>

#include "tools/common/levelfile.h"

namespace soko {

// Each row as far as it was read, trailing blanks dropped, ending in LF;
// empty rows at the end are left out.
std::string board_picture(const ToolBoard &b);

}  // namespace soko
