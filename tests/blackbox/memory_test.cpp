// Endless input must not make the program grow: an answer without a line
// end is read to its end, but only a bounded prefix of it is kept.
#include <gtest/gtest.h>

#include <string>

#include "expect.h"
#include "held.h"
#include "spawn.h"
#include "tree.h"

namespace {

class MemoryTest : public TreeTest {
 protected:
  // Answers the question with zeros and no line end; returns the peak
  // memory seen while the program still waits for more.
  long PeakWhileAnswering(std::uint64_t zeros) {
    Launch launch;
    launch.args = ExpandArgs(*this, {"{P:T}", "/s"});
    launch.zeros = zeros;
    long peak = -1;
    launch.whileInputOpen = [&](pid_t pid) { peak = PeakKiB(pid); };
    Outcome outcome = RunProgram(launch);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(MatchOutput(*this, "{ASK:T}", outcome.output), "");
    return peak;
  }
};

TEST_F(MemoryTest, EndlessAnswerKeepsMemoryBounded) {
  Lay("-. -T/ -T/a");
  // Wine reads through its server, so it gets less of the same.
  const std::uint64_t big =
      TheProgram().Windows() ? (128ull << 20) : (512ull << 20);
  long small = PeakWhileAnswering(1024);
  long large = PeakWhileAnswering(big);
  ASSERT_GT(small, 0);
  ASSERT_GT(large, 0);
  EXPECT_LT(large - small, 8 * 1024)
      << "peak " << small << " KiB after 1 KiB of answer, " << large
      << " KiB after " << (big >> 20) << " MiB";
  ExpectModes("-. -T/ -T/a");
}

}  // namespace
