// Tests that need a program or data set from another package (exiftool, ImageMagick, djpeg, the PNG
// suite...) skip when it is missing on a developer's machine. Under CI (the CI variable set) the
// package is installed by tools/setup-deps.sh, so a missing one fails the test instead: a dropped
// package must not turn the run green.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline bool LumetrixUnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && ci[0] != '\0' && std::string(ci) != "0" && std::string(ci) != "false";
}

// Skips the current test, or fails it under CI, with the reason.
#define SKIP_OR_FAIL_MISSING(reason)                                         \
  do {                                                                       \
    if (LumetrixUnderCi()) GTEST_FAIL() << "missing under CI: " << (reason); \
    GTEST_SKIP() << (reason);                                                \
  } while (0)
