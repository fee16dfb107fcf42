// Settings of the run that every subsystem reads. The command line sets
// them; board/, hash/ and search/ only read them.
#pragma once

namespace soko {

extern int depth;    // current iteration's limit less one; the table stores it as the level
extern int verbose;  // more statistics during start-up, and every candidate of a comparison

}  // namespace soko
