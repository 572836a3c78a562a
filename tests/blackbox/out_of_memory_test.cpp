// A run that runs out of memory says so and ends with exit code
// 1, as on a console failure: the changes made stay made, and every name
// echoed before the end reaches the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

constexpr int kLevels = 3000;

std::string FileName(int level) { return 'f' + std::to_string(level); }

class OutOfMemoryTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space "
                    "and a stack of their own for a fault";
#endif
    if (!RunsOn(Only::Posix)) GTEST_SKIP() << "limits of a Linux process";
    Lay("+. +T/");
    MakeChain();
  }

  // A chain of kLevels folders "d" below T, level i holding a read-only
  // file FileName(i); made through descriptors, as no path may be that long.
  void MakeChain() {
    int fd = open(At("T").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < kLevels; ++level) {
      close(openat(fd, FileName(level).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC,
                   0444));
      ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << level;
      int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
    }
    close(fd);
  }

  // Makes every file of the chain read-only again.
  void MakeChainReadOnly() {
    int fd = open(At("T").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < kLevels && fd >= 0; ++level) {
      fchmodat(fd, FileName(level).c_str(), 0444, 0);
      int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
    }
    if (fd >= 0) close(fd);
  }

  // Which files of the chain are writable now.
  std::vector<bool> Cleared() {
    std::vector<bool> cleared;
    int fd = open(At("T").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < kLevels && fd >= 0; ++level) {
      struct stat st;
      cleared.push_back(
          fstatat(fd, FileName(level).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          (st.st_mode & S_IWUSR));
      int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
    }
    if (fd >= 0) close(fd);
    return cleared;
  }

  Outcome Run(Launch launch) {
    launch.args = ExpandArgs(*this, {"{P:T}", "/v"});
    launch.in = Input::Null;
    return RunProgram(launch);
  }

  // The run ended early with the report, and what it changed on its way
  // was echoed: a name that the output lacks was held back and lost.
  void ExpectEndedEarly(const Outcome& outcome) {
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
    const std::string report = LineEnd() + "Nicht genug Speicher" + LineEnd();
    ASSERT_GE(outcome.output.size(), report.size());
    EXPECT_EQ(outcome.output.substr(outcome.output.size() - report.size()),
              report);
    const std::string echo =
        outcome.output.substr(0, outcome.output.size() - report.size()) + " ";
    std::vector<bool> cleared = Cleared();
    ASSERT_EQ(cleared.size(), static_cast<std::size_t>(kLevels));
    EXPECT_TRUE(cleared.front()) << "nothing was changed before the end";
    EXPECT_FALSE(cleared.back()) << "the limit did not end the run early";
    for (int level = 0; level < kLevels; ++level) {
      if (!cleared[level]) continue;
      EXPECT_NE(echo.find(' ' + FileName(level) + " "), std::string::npos)
          << FileName(level) << " was cleared but its echo is lost";
    }
  }

  // The least address space in which the program clears a folder of one
  // file, found by bisection: less than that and it cannot even start.
  unsigned long LeastAddressSpaceKiB(const char* options,
                                     unsigned long openFiles = 0) {
    Lay("-Small/ -Small/a");
    unsigned long low = 1024, high = 256 * 1024;
    while (high - low > 64) {
      Launch probe;
      probe.args = ExpandArgs(*this, {"{P:Small}", options});
      probe.in = Input::Null;
      probe.addressSpaceKiB = (low + high) / 2;
      probe.openFiles = openFiles;
      (RunProgram(probe).exitCode == 0 ? high : low) = probe.addressSpaceKiB;
    }
    EXPECT_LT(high, 256ul * 1024) << "no limit lets the program run";
    return high;
  }
};

// The walk keeps its way down in memory, not on the stack: a stack far too
// small for one frame per level still clears the chain to its bottom.
TEST_F(OutOfMemoryTest, LowStackLimitStillClearsTheChain) {
  Launch launch;
  launch.stackKiB = 128;
  Outcome outcome = Run(launch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  std::vector<bool> cleared = Cleared();
  ASSERT_EQ(cleared.size(), static_cast<std::size_t>(kLevels));
  EXPECT_EQ(std::count(cleared.begin(), cleared.end(), false), 0);
}

TEST_F(OutOfMemoryTest, LowMemoryLimitEndsWithReport) {
  Launch launch;
  launch.addressSpaceKiB = LeastAddressSpaceKiB("/v") + 256;  // one thread too
  ExpectEndedEarly(Run(launch));
}

// The list of changes is kept whole to the end, the report on standard
// error beside it: what was changed before memory ran out is listed, at
// whichever depth that happens to be.
TEST_F(OutOfMemoryTest, LowMemoryLimitKeepsTheListWhole) {
  const unsigned long least = LeastAddressSpaceKiB("/cv");
  for (unsigned long more : {128, 192, 256, 320, 384}) {
    SCOPED_TRACE(more);
    Launch launch;
    launch.addressSpaceKiB = least + more;
    launch.args = ExpandArgs(*this, {"{P:T}", "/cv"});
    launch.in = Input::Null;
    Outcome outcome = RunProgram(launch);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
    EXPECT_TRUE(outcome.errors.ends_with("Nicht genug Speicher" + LineEnd()))
        << outcome.errors;
    std::vector<bool> cleared = Cleared();
    ASSERT_EQ(cleared.size(), static_cast<std::size_t>(kLevels));
    EXPECT_FALSE(cleared.back()) << "the limit did not end the run early";
    for (int level = 0; level < kLevels; ++level) {
      if (!cleared[level]) continue;
      EXPECT_NE(outcome.output.find("/" + FileName(level) + LineEnd()),
                std::string::npos)
          << FileName(level) << " was cleared but is not in the list";
    }
    MakeChainReadOnly();
  }
}

// Where standard output cannot take the report, standard error gets it:
// without the echo nothing is written before memory runs out. On one
// processor, with descriptors for few folders, the walk starts no threads,
// whose stacks would take the address space first.
TEST_F(OutOfMemoryTest, ReportGoesToStandardErrorWhenOutputFails) {
  const char* taskset = "/usr/bin/taskset";
  if (access(taskset, X_OK) != 0) GTEST_SKIP() << "no taskset";
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &allowed)) ++cpu;
  Launch launch;
  launch.openFiles = 12;
  launch.addressSpaceKiB = LeastAddressSpaceKiB("/n", launch.openFiles) + 64;
  launch.executable = taskset;
  launch.args = {"-c", std::to_string(cpu), TheProgram().path, Host("T")};
  launch.in = Input::Null;
  launch.out = Output::Full;
  Outcome outcome = RunProgram(launch);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
  EXPECT_EQ(outcome.errors, "Nicht genug Speicher" + LineEnd());
  std::vector<bool> cleared = Cleared();
  ASSERT_EQ(cleared.size(), static_cast<std::size_t>(kLevels));
  EXPECT_TRUE(cleared.front());
  EXPECT_FALSE(cleared.back()) << "the limit did not end the run early";
}

}  // namespace
