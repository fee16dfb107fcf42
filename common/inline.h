// Inlining that the compiler may not refuse: the search's per-move helpers
// grow past its limits once they are instantiated per direction.
#pragma once

#if defined(__GNUC__)
#define SOKO_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define SOKO_ALWAYS_INLINE inline
#endif
