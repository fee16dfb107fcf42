#include "common/settings.h"

namespace soko {

int depth = 0;
int verbose = 0;

}  // namespace soko
