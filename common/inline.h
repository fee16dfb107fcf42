// Inlining that the compiler may not refuse: the search's per-move helpers
// grow past its limits once they are instantiated per direction.
#pragma once

// Instrumented and unoptimised builds keep the compiler's choice: their
// frames would grow past the stack room a ply is given.
#if defined(__GNUC__) && defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
#define SOKO_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define SOKO_ALWAYS_INLINE inline
#endif
