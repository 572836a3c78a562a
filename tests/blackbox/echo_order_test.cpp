// The echo is the walk's own record: every name written before its change,
// in the order the folders list them, each folder's entries before any of
// its subfolders is entered.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "expect.h"
#include "held.h"
#include "spawn.h"
#include "tree.h"

namespace {

using EchoOrderTest = TreeTest;

struct Listed {
  std::string name;
  bool entered;  // a subfolder the walk goes into
};

// folder's entries in the order its listing gives them.
std::vector<Listed> ListingOf(const fs::path& folder) {
  std::vector<Listed> entries;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return entries;
  while (const dirent* entry = readdir(dir))
    entries.push_back(
        {entry->d_name, entry->d_type == DT_DIR && entry->d_name[0] != '.'});
  closedir(dir);
  return entries;
}

// The echo of a walk of folder and, depth first, its subfolders.
void AppendEcho(const fs::path& folder, std::string& echo) {
  const std::vector<Listed> entries = ListingOf(folder);
  for (const Listed& entry : entries) echo += " " + entry.name;
  for (const Listed& entry : entries)
    if (entry.entered) AppendEcho(folder / entry.name, echo);
}

TEST_F(EchoOrderTest, EchoFollowsTheListingsDepthFirst) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "the order of a Linux listing";
  // f lists more names than the others, so that its order is no accident.
  std::string words =
      "+. -T/ -T/a -T/b/ -T/b/c -T/b/d/ -T/b/d/e -T/f/ -T/h -T/.dot/ "
      "-T/.dot/inside -T/i/ -T/i/j/ -T/i/j/k -T/i/l";
  for (int i = 0; i < 40; ++i) words += " -T/f/n" + std::to_string(i);
  Lay(words);
  Link(At("T/b"), "T/link");
  Outcome outcome = Clear(*this, {"{P:T}", "/v"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  std::string echo;
  AppendEcho(At("T"), echo);
  EXPECT_EQ(outcome.output, echo);
  ExpectModes(
      "+T/ +T/a +T/b/ +T/b/c +T/b/d/e +T/f/n39 +T/.dot/ -T/.dot/inside");
}

// The system call the process's only thread is in; -1 when it runs.
long CallOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long call = -1;
  in >> call;
  return call;
}

// With the output full, the walk waits on the write of the echo's next
// block: every name echoed before that block is changed, and none from the
// one the block ends in on.
TEST_F(EchoOrderTest, EveryNameIsEchoedBeforeItsChange) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "a Linux pipe and /proc";
  Lay("+. +T/");
  std::vector<std::string> files;
  const std::string tail(150, 'n');
  for (int i = 0; i < 2000; ++i) {
    files.push_back(std::to_string(i) + tail);
    close(open(At("T/" + files.back()).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC,
               0444));
  }
  Held held;
  ASSERT_TRUE(StartHeld(ExpandArgs(*this, {"{P:T}", "/v"}), held));
  const int capacity = fcntl(held.out, F_GETPIPE_SZ);
  EXPECT_EQ(WaitUntilQueued(held, capacity), capacity);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (CallOf(held.pid) != SYS_write &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (CallOf(held.pid) == SYS_write) {
    // What the pipe holds, and the block the walk waits to write.
    const std::size_t written = static_cast<std::size_t>(capacity) + 128;
    std::size_t end = 0;
    std::size_t changed = 0;
    std::size_t unchanged = 0;
    std::size_t wrong = 0;
    for (const Listed& entry : ListingOf(At("T"))) {
      end += 1 + entry.name.size();
      if (entry.name == "." || entry.name == "..") continue;
      const bool cleared = !ReadOnly("T/" + entry.name);
      (cleared ? changed : unchanged) += 1;
      if (cleared != (end < written)) ++wrong;
    }
    EXPECT_GT(changed, 0u);
    EXPECT_GT(unchanged, 0u);
    EXPECT_EQ(wrong, 0u) << changed << " changed, " << unchanged
                         << " unchanged, the walk waiting at byte " << written;
  } else {
    ADD_FAILURE() << "the walk did not wait on its output";
  }
  EXPECT_EQ(FinishHeld(held), 0);
  for (const std::string& file : files) EXPECT_FALSE(ReadOnly("T/" + file));
}

}  // namespace
