#pragma once
// A test that cannot run here (it needs root, or a mount) skips and says why;
// under CI=true, which runs as root with everything installed, it fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool InContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

#define QV_CANNOT_RUN(why)                                                     \
    do {                                                                       \
        if (InContinuousIntegration()) FAIL() << "cannot run here: " << why;   \
        GTEST_SKIP() << why;                                                   \
    } while (0)
