// Endless input must not make the program grow: an answer without a line
// end is read to its end, but only a bounded prefix of it is kept. And a
// wide folder walked on every processor takes little more than one file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "expect.h"
#include "held.h"
#include "platform/platform.h"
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

  // The least peak of three walks of folder, its files read-only for each,
  // each held at its end by a pause that waits for a line end it never
  // gets; -1 if one failed.
  long LeastPeakOfAWalk(const std::string& folder) {
    long least = -1;
    for (int run = 0; run < 3; ++run) {
      for (const fs::directory_entry& file : fs::directory_iterator(At(folder)))
        fs::permissions(file.path(), fs::perms::owner_write,
                        fs::perm_options::remove);
      Launch launch;
      launch.args = ExpandArgs(*this, {"{P:" + folder + "}", "/w"});
      launch.zeros = 1024;
      long peak = -1;
      launch.whileInputOpen = [&](pid_t pid) { peak = PeakKiB(pid); };
      Outcome outcome = RunProgram(launch);
      EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
      if (peak <= 0) return -1;
      least = least < 0 ? peak : std::min(least, peak);
    }
    return least;
  }
};

TEST_F(MemoryTest, EndlessAnswerKeepsMemoryBounded) {
  Lay("-. -T/ -T/a");
  // Four times the bound: an answer kept whole could not stay under it.
  const std::uint64_t big = 32ull << 20;
  long small = PeakWhileAnswering(1024);
  long large = PeakWhileAnswering(big);
  ASSERT_GT(small, 0);
  ASSERT_GT(large, 0);
  EXPECT_LT(large - small, 8 * 1024)
      << "peak " << small << " KiB after 1 KiB of answer, " << large
      << " KiB after " << (big >> 20) << " MiB";
  ExpectModes("-. -T/ -T/a");
}

// Each thread of the walk holds one read of the listing (32 KiB, and the
// entries taken from it) and no more: above the peak of a one-file folder,
// walked by as many threads, the peak grows with the threads and not with
// the folder. 40,000 files on 16 threads came to 1.0 to 1.8 MiB more, 160
// KiB a thread allowed; once, an allocator arena of every thread's own
// made that 2.9 to 3.6 MiB. The least of three runs: what the kernel shows
// as the peak varies by some hundred KiB from run to run (the pages of the
// libraries it maps, its counts per processor), and less on fewer.
TEST_F(MemoryTest, WideFolderOnEveryProcessorStaysNearTheOneFileFloor) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "the memory of the Linux build";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers keep memory of their own";
#endif
  Lay("+. +One/ +One/f +T/");
  int fd = open(At("T").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 40000; ++i)
    close(openat(fd, ("f" + std::to_string(i)).c_str(),
                 O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  close(fd);
  // The walk starts this many threads, however many processors there are.
  const long threads = sys::WalkThreads();
  const long floor = LeastPeakOfAWalk("One");
  const long wide = LeastPeakOfAWalk("T");
  EXPECT_FALSE(ReadOnly("T/f39999"));
  ASSERT_GT(floor, 0);
  EXPECT_LT(wide - floor, threads * 160)
      << wide << " KiB for 40,000 files, " << floor << " KiB for one, on "
      << threads << " threads";
}

}  // namespace
