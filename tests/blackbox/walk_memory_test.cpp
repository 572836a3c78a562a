// The walk's memory grows with neither the width of a folder nor the square
// of the tree's depth: what the POSIX layer keeps of a folder's subfolders
// between its two listings is bounded, and a deep chain holds its path once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expect.h"
#include "held.h"
#include "spawn.h"
#include "tree.h"

namespace {

using WalkMemoryTest = TreeTest;

// Peak memory of a verbose run on folder, taken once its first listing's
// echo of echoBytes has been read and the program waits on its output in a
// subfolder.
long PeakWhileEntering(TreeTest& tree, const std::string& folder,
                       std::size_t echoBytes) {
  Held held;
  if (!StartHeld(ExpandArgs(tree, {"{P:" + folder + "}", "/v"}), held))
    return -1;
  char buffer[4096];
  std::size_t taken = 0;
  ssize_t got = 1;
  while (taken < echoBytes &&
         (got = read(held.out, buffer,
                     std::min(sizeof buffer, echoBytes - taken))) > 0)
    taken += static_cast<std::size_t>(got);
  // Full when what waits in the pipe stops growing.
  int unread = -1, before = -2;
  for (int wait = 0; wait < 500 && unread != before; ++wait) {
    before = unread;
    usleep(20000);
    ioctl(held.out, FIONREAD, &unread);
  }
  EXPECT_GT(unread, fcntl(held.out, F_GETPIPE_SZ) / 2)
      << "the walk did not wait on its output";
  long peak = PeakKiB(held.pid);
  EXPECT_EQ(FinishHeld(held), 0);
  EXPECT_EQ(taken, echoBytes);
  return peak;
}

// Makes folder/big, whose echo fills the pipe.
void FillBig(const fs::path& folder) {
  const std::string tail(100, 'n');
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  mkdirat(fd, "big", 0755);
  int big = openat(fd, "big", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < 2000; ++i)
    close(openat(big, (std::to_string(i) + tail).c_str(),
                 O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
  close(big);
  close(fd);
}

TEST_F(WalkMemoryTest, ManySubfoldersCostNoMoreThanAFew) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "the POSIX layer's memory";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer holds on to freed memory";
#endif
  // Each holds a subfolder whose echo fills the pipe, and subfolders named
  // s1xxxxx, 20 or 20,000 of them.
  Lay("+. +Few/ +Many/");
  for (const char* folder : {"Few", "Many"}) FillBig(At(folder));
  const int many = 20000;
  for (int i = 0; i < many; ++i) {
    const std::string name = 's' + std::to_string(100000 + i);
    mkdir(At("Many/" + name).c_str(), 0555);
    if (i < 20) mkdir(At("Few/" + name).c_str(), 0555);
  }
  // " .", " ..", " big" and " s1xxxxx" for each.
  long few = PeakWhileEntering(*this, "Few", 9 + 8 * 20);
  long wide = PeakWhileEntering(*this, "Many", 9 + 8 * many);
  ASSERT_GT(few, 0);
  EXPECT_LT(wide - few, 256) << few << " KiB against " << wide << " KiB";
}

// A chain of levels folders below top, each named name, big at its bottom;
// made through descriptors, since its path passes the system's limit.
void MakeDeepChain(const fs::path& top, const std::string& name, int levels) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < levels; ++level) {
    mkdirat(fd, name.c_str(), 0755);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  FillBig("/proc/self/fd/" + std::to_string(fd));
  close(fd);
}

TEST_F(WalkMemoryTest, DeepChainHoldsItsPathOnce) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "Windows paths end at 32,767";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer holds on to freed memory";
#endif
  // A path of 1,000 names of 100 bytes: 100 KB at the bottom. Held once per
  // level, the paths of the levels would take 50 MB.
  const std::string name(100, 'c');
  Lay("+. +Shallow/ +Deep/");
  MakeDeepChain(At("Shallow"), name, 10);
  MakeDeepChain(At("Deep"), name, 1000);
  // " .", " .." and the next name on every level, then " . .. big" at the
  // bottom: the walk then waits on the echo of big, 1,000 levels down.
  auto echo = [&](int levels) { return levels * (6 + name.size()) + 9; };
  long shallow = PeakWhileEntering(*this, "Shallow", echo(10));
  long deep = PeakWhileEntering(*this, "Deep", echo(1000));
  ASSERT_GT(shallow, 0);
  EXPECT_LT(deep - shallow, 8 * 1024)
      << shallow << " KiB at 10 levels against " << deep << " KiB at 1,000";
}

}  // namespace
