// An already-writable tree is not written at all: chmod sets the change
// time even when the mode stays the same, so the change times show whether
// the program wrote an entry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

using ChangeTimeTest = TreeTest;

struct timespec ChangeTime(const fs::path& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_ctim;
}

TEST_F(ChangeTimeTest, WritableTreeKeepsItsChangeTimes) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "change times of the Linux build";
  const std::vector<std::string> entries = {
      "T", "T/a", "T/Sub", "T/Sub/b", "T/Sub/Deeper", "T/Sub/Deeper/c"};
  Lay("+. +T/ +T/a +T/Sub/ +T/Sub/b +T/Sub/Deeper/ +T/Sub/Deeper/c");
  std::map<std::string, struct timespec> before;
  for (const std::string& entry : entries)
    before[entry] = ChangeTime(At(entry));
  WaitForLaterChangeTimes();
  Outcome outcome = Clear(*this, {"{P:T}"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  for (const std::string& entry : entries) {
    struct timespec after = ChangeTime(At(entry));
    EXPECT_TRUE(after.tv_sec == before[entry].tv_sec &&
                after.tv_nsec == before[entry].tv_nsec)
        << entry << " was written";
  }
}

}  // namespace
