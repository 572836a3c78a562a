// The calls the POSIX build makes on a small fixed tree, counted with
// strace: what the layer knows already is not asked of the kernel again,
// and what it must ask is asked once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

constexpr const char* kStrace = "/usr/bin/strace";

struct Calls {
  std::map<std::string, int> byName;  // of every call made
  std::vector<std::string> lines;
  int Count(const std::regex& pattern) const {
    int count = 0;
    for (const std::string& line : lines)
      count += std::regex_search(line, pattern);
    return count;
  }
  // Mode changes that took place (a probe that fails is none).
  int Writes() const {
    return Count(
        std::regex(R"(^\d+\s+(f?chmod(at2?)?|syscall_0x1c4)\(.*\)\s+= 0$)"));
  }
};

class CallCountTest : public TreeTest {
 protected:
  Calls Trace(const std::string& target) {
    const fs::path log = base() / "trace";
    Launch launch;
    launch.executable = kStrace;
    launch.args = {"-f",        "-qq", "-o", log.string(), TheProgram().path,
                   Host(target)};
    launch.in = Input::Null;
    Outcome outcome = RunProgram(launch);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    Calls calls;
    std::ifstream in(log);
    static const std::regex call(R"(^\d+\s+(\w+)\()");
    for (std::string line; std::getline(in, line);) {
      std::smatch match;
      if (!std::regex_search(line, match, call)) continue;
      ++calls.byName[match[1]];
      calls.lines.push_back(line);
    }
    fs::remove(log);
    return calls;
  }
};

TEST_F(CallCountTest, SmallTree) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "counts the POSIX build's calls";
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "no strace here";
  std::string words = "-. -T/";
  for (const char* folder : {"T/a/", "T/b/", "T/c/", "T/d/"}) {
    words += std::string(" -") + folder;
    for (const char* file : {"x", "y", "z"})
      words += std::string(" -") + folder + file;
  }
  Lay(words);
  chmod(base().c_str(), 0555);  // no one else may rename in the tree

  Calls first = Trace("T");
  std::string cleared = words;
  for (char& c : cleared)
    if (c == '-') c = '+';
  ExpectModes(cleared);
  // Each read-only entry written once, and by name: the tree's own folder
  // through ".", its parent through "..".
  EXPECT_EQ(first.Writes(), 18);
  EXPECT_EQ(first.Count(std::regex("O_PATH")), 0);
  EXPECT_EQ(first.Count(std::regex("/proc/self/fd")), 0);
  // Each entry is looked at once, relative to its folder: "..", a to d,
  // and the twelve files.
  EXPECT_EQ(first.Count(std::regex(R"(stat\w*\(\d+, "[^"]+", .*NOFOLLOW)")),
            17);
  // "." of every folder and ".." below the target are known already.
  EXPECT_EQ(first.Count(std::regex(R"(stat\w*\(\d+, "\.")")), 0);
  EXPECT_EQ(first.Count(std::regex(R"(stat\w*\(\d+, "\.\.")")), 1);
  // A subfolder's own mode is what clearing it as an entry left: only the
  // tree's own folder is looked at on its descriptor, when it is opened
  // and before it is changed.
  EXPECT_EQ(first.Count(std::regex(R"(fstat\w*\(\d+, "", \{st_mode=S_IFDIR)")),
            2);
  // A subfolder is opened once, and its hidden and system bits read once,
  // on that descriptor.
  EXPECT_EQ(first.Count(std::regex("O_DIRECTORY")), 5);
  EXPECT_EQ(first.byName["fgetxattr"], 4);
  EXPECT_EQ(first.byName["getxattr"] + first.byName["lgetxattr"], 0);
  // Each folder is read once: its second listing is served from the first.
  EXPECT_EQ(first.byName["getdents64"], 10);
  // Nothing below the target is reached by its whole path.
  EXPECT_EQ(first.Count(std::regex(R"(AT_FDCWD, "[^"]*/T/)")), 0);

  // Nothing left to change: nothing written.
  Calls second = Trace("T");
  EXPECT_EQ(second.Writes(), 0);
}

}  // namespace
