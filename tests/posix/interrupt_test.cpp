// Ctrl-C while a line is being written to standard error: the handler
// cannot wait for the writer, which may be the very thread it interrupted,
// so it leaves the ending to it; the run then ends by the same signal, with
// the default action, as it would have without a handler.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "console/gate.h"
#include "console/state.h"
#include "platform/platform.h"

namespace {

bool HandOver() { return console::theConsole.Writes.Interrupt(); }

TEST(InterruptDeathTest, WriteUnderWayEndsTheRunBySignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        sys::OnInterrupt(HandOver);
        {
          console::Writing writing(console::theConsole.Writes);
          raise(SIGINT);
          // Alive: the handler left the ending to this write.
          std::fputs("after the interrupt", stderr);
          std::fflush(stderr);
        }
        _exit(0);
      },
      testing::KilledBySignal(SIGINT), "after the interrupt");
}

// A run started with SIGINT ignored, as in the background, keeps it so.
TEST(InterruptDeathTest, IgnoredInterruptStaysIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        signal(SIGINT, SIG_IGN);
        sys::OnInterrupt(HandOver);
        raise(SIGINT);
        _exit(3);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
