#pragma once

// A check for code running in a forked child: it cannot report through
// gtest, so a failure prints the condition and ends the child with code 1.

#include <cstdio>
#include <cstdlib>

#define CHILD_CHECK(cond)                                \
    do {                                                 \
        if (!(cond)) {                                   \
            std::fprintf(stderr, "failed: %s\n", #cond); \
            std::_Exit(1);                               \
        }                                                \
    } while (0)
