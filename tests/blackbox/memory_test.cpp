// Endless input must not make the program grow: an answer without a line
// end is read to its end, but only a bounded prefix of it is kept. And a
// wide folder walked on every processor stays small.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

// Each thread holds one read of the listing, and no more memory than that
// costs: once, every thread's own allocator arena made the peak of 40,000
// files 4.2 MiB on 15 processors, against 1.8 MiB on one.
TEST_F(MemoryTest, WideFolderOnEveryProcessorStaysUnderFourMiB) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "the memory of the Linux build";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers keep memory of their own";
#endif
  if (sysconf(_SC_NPROCESSORS_ONLN) < 8)
    GTEST_SKIP() << "too few processors for threads to add up";
  Lay("+. +T/");
  int fd = open(At("T").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 40000; ++i)
    close(openat(fd, ("f" + std::to_string(i)).c_str(),
                 O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
  close(fd);
  Launch launch;
  // Held at its end, by a pause that waits for a line end it never gets.
  launch.args = ExpandArgs(*this, {"{P:T}", "/w"});
  launch.zeros = 1024;
  long peak = -1;
  launch.whileInputOpen = [&](pid_t pid) { peak = PeakKiB(pid); };
  Outcome outcome = RunProgram(launch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_FALSE(ReadOnly("T/f39999"));
  ASSERT_GT(peak, 0);
  EXPECT_LT(peak, 4 * 1024);
}

}  // namespace
