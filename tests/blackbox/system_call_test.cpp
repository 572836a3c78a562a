// What the walk costs the kernel, counted with strace on small fixed trees:
// a count, never a time. Each check guards a trick of the POSIX layer whose
// loss no other test would notice: the second listing of a small folder
// served from the first, no write for an entry that is already writable,
// every call on an entry made relative to its open folder. The calls per
// entry have a ceiling at the level reached, so that none is added unseen;
// calls that serve the same purpose count together, whichever of them the
// layer uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

struct Call {
  std::string name;
  std::string path;  // the first string argument; empty when none
};

// strace 6.1 has no names for the newest calls.
std::string CallName(const std::string& traced) {
  if (traced == "syscall_0x1c4") return "fchmodat2";
  if (traced == "syscall_0x1d0") return "getxattrat";
  return traced;
}

// The calls that take a path, of those a walk may make.
const std::set<std::string> kPathCalls = {
    "open",       "openat",   "openat2",    "stat",      "lstat",
    "newfstatat", "statx",    "access",     "faccessat", "faccessat2",
    "chmod",      "fchmodat", "fchmodat2",  "getxattr",  "lgetxattr",
    "getxattrat", "readlink", "readlinkat", "chdir",     "name_to_handle_at"};

std::vector<Call> ReadTrace(const fs::path& file) {
  // pid, name, and up to the first string argument if there is one
  static const std::regex line(
      R"re(^(?:\d+\s+)?([a-z_0-9]+)\(([^"]*"([^"]*)")?)re");
  std::vector<Call> calls;
  std::ifstream trace(file);
  for (std::string text; std::getline(trace, text);) {
    std::smatch match;
    if (text.find("resumed>") != std::string::npos ||
        !std::regex_search(text, match, line))
      continue;
    std::string name = CallName(match[1]);
    calls.push_back({name, kPathCalls.count(name) ? match[3].str() : ""});
  }
  return calls;
}

std::string Strace() {
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');)
    if (access((folder + "/strace").c_str(), X_OK) == 0)
      return folder + "/strace";
  return "";
}

const std::set<std::string> kWrites = {"chmod", "fchmod", "fchmodat",
                                       "fchmodat2"};

class SystemCallTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    if (!RunsOn(Only::Posix)) GTEST_SKIP() << "the calls of the Linux build";
    strace_ = Strace();
    if (strace_.empty()) GTEST_SKIP() << "strace is not installed";
    Launch probe;
    probe.executable = strace_;
    probe.args = {"-qq", "-o", "/dev/null", "true"};
    probe.in = Input::Null;
    Outcome outcome = RunProgram(probe);
    if (outcome.exitCode != 0)
      GTEST_SKIP() << "strace cannot trace here: " << outcome.errors;
  }

  // Lays folder top holding folders folders of files files each, all
  // read-only or all writable; returns its entries, top's own included.
  int LayTree(const std::string& top, int folders, int files, bool readOnly) {
    std::string words;
    const std::string mode = readOnly ? "-" : "+";
    words += mode + top + "/ ";
    for (int d = 0; d < folders; ++d) {
      std::string folder = top + "/d" + std::to_string(d);
      words += mode + folder + "/ ";
      for (int f = 0; f < files; ++f)
        words += mode + folder + "/f" + std::to_string(f) + " ";
    }
    Lay(words);
    return 1 + folders * (1 + files);
  }

  // The calls of one run of the program on top, by name.
  std::vector<Call> Trace(const std::string& top) {
    const fs::path file = base() / ("trace-" + top);
    Launch launch;
    launch.executable = strace_;
    launch.args = {"-f",     "-qq", "-o", file.string(), TheProgram().path,
                   Host(top)};
    launch.in = Input::Null;
    Outcome outcome = RunProgram(launch);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    std::vector<Call> calls = ReadTrace(file);
    if (calls.empty()) ADD_FAILURE() << "no trace: " << outcome.errors;
    return calls;
  }

  static int Count(const std::vector<Call>& calls,
                   const std::set<std::string>& names) {
    int count = 0;
    for (const Call& call : calls) count += names.count(call.name);
    return count;
  }

  std::string strace_;
};

TEST_F(SystemCallTest, SmallFolderIsReadOnceForBothListings) {
  // Each listing of a folder ends with a read that finds nothing more, so
  // one reading takes two calls; a second reading would take two more.
  const int folders = 8;
  LayTree("T", folders, 3, true);
  std::vector<Call> calls = Trace("T");
  EXPECT_LE(Count(calls, {"getdents64", "getdents"}), 2 * (1 + folders));
}

TEST_F(SystemCallTest, WritableEntriesAreNotWritten) {
  LayTree("T", 8, 3, false);
  EXPECT_EQ(Count(Trace("T"), kWrites), 0);
}

TEST_F(SystemCallTest, ReadOnlyEntriesAreWrittenOnce) {
  // "." is the folder cleared just before it was entered, ".." the folder
  // being walked: neither needs a write of its own.
  const int entries = LayTree("T", 8, 3, true);
  EXPECT_EQ(Count(Trace("T"), kWrites), entries);
}

TEST_F(SystemCallTest, EntriesAreReachedRelativeToTheirFolder) {
  // The target itself is reached by its path; anything below it by one
  // name relative to its open folder, never by a path the kernel would
  // resolve again from the top.
  LayTree("T", 4, 2, true);
  Lay("-T/d0/sub/ -T/d0/sub/f");
  const std::string target = Host("T");
  for (const Call& call : Trace("T")) {
    if (call.path.empty() || call.path == target || call.path == target + "/")
      continue;
    bool inside = call.path.rfind(target + "/", 0) == 0;
    bool relative = call.path[0] != '/';
    EXPECT_FALSE(inside ||
                 (relative && call.path.find('/') != std::string::npos))
        << call.name << "(\"" << call.path << "\")";
  }
}

// The calls of a run but those of the memory allocator, whose share depends
// on the build (the sanitizers bring an allocator of their own).
int WalkCalls(const std::vector<Call>& calls) {
  static const std::set<std::string> kMemory = {
      "brk", "mmap", "munmap", "mremap", "mprotect", "madvise"};
  int count = 0;
  for (const Call& call : calls) count += !kMemory.count(call.name);
  return count;
}

struct Budget {
  const char* name;
  int files;  // in each folder
  bool readOnly;
  double perEntry;  // calls per entry at most, start-up left out
};

std::ostream& operator<<(std::ostream& os, const Budget& budget) {
  return os << budget.name;
}

class SystemCallBudgetTest : public SystemCallTest,
                             public testing::WithParamInterface<Budget> {};

TEST_P(SystemCallBudgetTest, CallsPerEntryStayWithinBudget) {
  // Two trees of the same shape, one eight times the other: what the
  // larger costs more is what its further entries cost, without the
  // program's start.
  const Budget& budget = GetParam();
  int small = LayTree("S", 2, budget.files, budget.readOnly);
  int large = LayTree("L", 16, budget.files, budget.readOnly);
  double perEntry =
      static_cast<double>(WalkCalls(Trace("L")) - WalkCalls(Trace("S"))) /
      (large - small);
  EXPECT_LE(perEntry, budget.perEntry);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SystemCallBudgetTest,
    testing::Values(Budget{"SmallFoldersReadOnly", 2, true, 4.34},
                    Budget{"SmallFoldersWritable", 2, false, 3.34},
                    Budget{"WiderFoldersReadOnly", 30, true, 2.23},
                    Budget{"WiderFoldersWritable", 30, false, 1.23}),
    testing::PrintToStringParamName());

}  // namespace
