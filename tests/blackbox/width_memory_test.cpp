// What the POSIX layer keeps of a folder's subfolders between its two
// listings is bounded: a folder of very many subfolders costs no more
// memory than one of a few.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

using WidthMemoryTest = TreeTest;

long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Peak memory of a verbose run on folder, taken once its first listing's
// echo of echoBytes has been read and the program waits on its output in a
// subfolder.
long PeakWhileEntering(TreeTest& tree, const std::string& folder,
                       std::size_t echoBytes) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> argv = CommandLine(
      TheProgram().path, ExpandArgs(tree, {"{P:" + folder + "}", "/v"}));
  std::vector<std::string> env = Environment();
  std::vector<char*> args, envp;
  for (std::string& arg : argv) args.push_back(arg.data());
  for (std::string& var : env) envp.push_back(var.data());
  args.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid;
  int spawned =
      posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return -1;
  }
  char buffer[4096];
  std::size_t taken = 0;
  ssize_t got = 1;
  while (taken < echoBytes &&
         (got = read(out[0], buffer,
                     std::min(sizeof buffer, echoBytes - taken))) > 0)
    taken += static_cast<std::size_t>(got);
  // Full when what waits in the pipe stops growing.
  int unread = -1, before = -2;
  for (int wait = 0; wait < 500 && unread != before; ++wait) {
    before = unread;
    usleep(20000);
    ioctl(out[0], FIONREAD, &unread);
  }
  EXPECT_GT(unread, fcntl(out[0], F_GETPIPE_SZ) / 2)
      << "the walk did not wait on its output";
  long peak = PeakKiB(pid);
  while (read(out[0], buffer, sizeof buffer) > 0) {
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(taken, echoBytes);
  return peak;
}

TEST_F(WidthMemoryTest, ManySubfoldersCostNoMoreThanAFew) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "the POSIX layer's memory";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer holds on to freed memory";
#endif
  // Each holds a subfolder whose echo fills the pipe, and subfolders named
  // s1xxxxx, 20 or 20,000 of them.
  Lay("+. +Few/ +Many/ +Few/big/ +Many/big/");
  const std::string tail(100, 'n');
  for (int i = 0; i < 2000; ++i) {
    for (const char* folder : {"Few/big/", "Many/big/"}) {
      const std::string file = At(folder + std::to_string(i) + tail);
      close(open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
    }
  }
  const int many = 20000;
  for (int i = 0; i < many; ++i) {
    const std::string name = "s" + std::to_string(100000 + i);
    mkdir(At("Many/" + name).c_str(), 0555);
    if (i < 20) mkdir(At("Few/" + name).c_str(), 0555);
  }
  // " .", " ..", " big" and " s1xxxxx" for each.
  long few = PeakWhileEntering(*this, "Few", 9 + 8 * 20);
  long wide = PeakWhileEntering(*this, "Many", 9 + 8 * many);
  ASSERT_GT(few, 0);
  EXPECT_LT(wide - few, 256) << few << " KiB against " << wide << " KiB";
}

}  // namespace
