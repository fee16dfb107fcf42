// The version of the companion tools, recorded in every report of a batch:
// raised whenever a report, or what a solver run gives, can change, so that
// reports of different versions are never merged.
#pragma once

namespace soko {

constexpr const char TOOLS_VERSION[] = "1.1";

}  // namespace soko
