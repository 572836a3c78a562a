// Endless input must not make the program grow: an answer without a line
// end is read to its end, but only a bounded prefix of it is kept.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

// Peak resident memory of a running process, in KiB, from /proc. (A child's
// getrusage would also count what the forking parent held before exec.)
long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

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
