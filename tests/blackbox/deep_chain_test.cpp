// A chain of folders deeper than the descriptors the program may hold open
// is cleared to its bottom: the walk closes the outer folders and opens
// them again on its way back, checked to be the same. Once, 32 of 81
// entries were cleared under "ulimit -n 20" and the run ended with 0; and
// every level from 19,996 on of a chain of 100,000 stayed read-only. Many
// chains walked at once by many threads, each in its own share of the
// descriptors, are cleared too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

struct Chain {
  const char* name;
  int levels;
  unsigned long openFiles;  // both limits; 0: the machine's own
  bool verbose;             // the walk in one thread
  int chains = 1;           // side by side in T
};

std::ostream& operator<<(std::ostream& os, const Chain& chain) {
  return os << chain.name;
}

class DeepChainTest : public TreeTest,
                      public testing::WithParamInterface<Chain> {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    if (!RunsOn(Only::Posix))
      GTEST_SKIP() << "Windows paths end at 32,767 characters, and Wine's "
                      "own server needs descriptors of its own";
    Lay("+. +T/");
  }

  void TearDown() override {
    Remove();
    TreeTest::TearDown();
  }

  // Where in T a chain starts: the first at d, further ones kWide to a
  // folder, so that many threads meet many chains at once.
  static constexpr int kWide = 20;
  static std::string Group(int chain) {
    return "w" + std::to_string(chain / kWide);
  }
  static std::string Top(int chain) {
    return chain == 0 ? "d" : Group(chain) + "/d" + std::to_string(chain);
  }

  // T/d/d/.../d, and T/w0/d1/d/.../d and so on for further chains, each
  // level read-only with a read-only file f; made through descriptors, as no
  // path may be that long.
  void Make(int levels, int chains) {
    int top = open(At("T").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(openat(top, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
    for (int chain = 0; chain < chains; ++chain) {
      if (chain > 0) mkdirat(top, Group(chain).c_str(), 0755);
      ASSERT_EQ(mkdirat(top, Top(chain).c_str(), 0755), 0) << chain;
      MakeChain(
          openat(top, Top(chain).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
          levels - 1);
    }
    fchmod(top, 0555);
    close(top);
    levels_ = levels;
    chains_ = chains;
  }

  void MakeChain(int fd, int levels) {
    for (int level = 0; level < levels && fd >= 0; ++level) {
      close(openat(fd, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
      ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << level;
      int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      fchmod(fd, 0555);
      close(fd);
      fd = next;
    }
    fchmod(fd, 0555);
    close(fd);
  }

  // The levels below the top, of all chains, whose folder or file is still
  // read-only.
  int StillReadOnly() {
    int count = 0;
    for (int chain = 0; chain < chains_; ++chain)
      count += StillReadOnly(At("T/" + Top(chain)));
    return count;
  }

  int StillReadOnly(const fs::path& chain) {
    int count = 0;
    int fd = open(chain.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; level < levels_ && fd >= 0; ++level) {
      struct stat folder, file;
      bool read = fstat(fd, &folder) == 0 &&
                  fstatat(fd, "f", &file, AT_SYMLINK_NOFOLLOW) == 0;
      count +=
          !read || !(folder.st_mode & S_IWUSR) || !(file.st_mode & S_IWUSR);
      int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
    }
    if (fd >= 0) close(fd);
    return count;
  }

  // From the bottom up, through "..", since the fixture's own removal
  // takes a descriptor and a frame per level.
  void Remove() {
    if (levels_ == 0) return;
    chmod(At("T").c_str(), 0755);
    for (int chain = 1; chain < chains_; ++chain) Remove(Top(chain));
    Remove("d");
    levels_ = 0;
  }

  void Remove(const std::string& top) {
    int fd = open(At("T").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int depth = 0;
    for (int next;
         fd >= 0 && (next = openat(fd, depth == 0 ? top.c_str() : "d",
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0;
         ++depth) {
      fchmod(fd, 0755);
      close(fd);
      fd = next;
    }
    for (; fd >= 0 && depth >= 0; --depth) {
      fchmod(fd, 0755);
      unlinkat(fd, "f", 0);
      int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = up;
      const std::string name = top.substr(top.rfind('/') + 1);
      if (fd >= 0) unlinkat(fd, depth == 1 ? name.c_str() : "d", AT_REMOVEDIR);
    }
    if (fd >= 0) close(fd);
  }

  int levels_ = 0;
  int chains_ = 0;
};

TEST_P(DeepChainTest, IsClearedToItsBottom) {
  const Chain& chain = GetParam();
  Make(chain.levels, chain.chains);
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}"});
  if (chain.verbose) launch.args.push_back("-v");
  launch.in = Input::Null;
  launch.openFilesHard = chain.openFiles;
  // A hundred thousand levels take a minute and more under the sanitizers
  // on a loaded machine of two processors.
  launch.timeout = std::chrono::seconds(300);
  Outcome outcome = RunProgram(launch);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.substr(0, 2000);
  // "Ordner nicht gelesen" when a thread found no descriptor left.
  EXPECT_EQ(outcome.errors, "");
  EXPECT_EQ(StillReadOnly(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, DeepChainTest,
    testing::Values(Chain{"FortyLevelsInTwentyDescriptors", 40, 20, false},
                    Chain{"FortyLevelsInTwentyDescriptorsEchoed", 40, 20, true},
                    Chain{"HundredThousandLevels", 100000, 0, false},
                    Chain{"HundredThousandLevelsEchoed", 100000, 0, true},
                    Chain{"ManyChainsInSixtyFourDescriptors", 20, 64, false,
                          121}),
    testing::PrintToStringParamName());

}  // namespace
