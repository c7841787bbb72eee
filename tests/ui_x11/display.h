// The X11 tests need a display. The run script starts Xvfb and sets
// QUOR_REQUIRE_DISPLAY, so there a missing display is a failure; a plain
// ctest run without a display skips these tests and says why.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#define QUOR_REQUIRE_DISPLAY(frame, width, height)                                     \
  do {                                                                                 \
    if (!(frame).open((width), (height))) {                                            \
      if (std::getenv("QUOR_REQUIRE_DISPLAY")) FAIL() << (frame).error();              \
      GTEST_SKIP() << (frame).error() << "; run under xvfb-run (./run test does)";     \
    }                                                                                  \
  } while (0)
