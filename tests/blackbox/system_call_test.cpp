// What the walk asks of the kernel, seen with strace on small fixed trees:
// every call on an entry made relative to its open folder, and a ceiling
// on the calls per entry at the level reached, so that none is added
// unseen (a count, never a time). That a writable entry is not written
// shows in its change time (change_time_test.cpp).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

struct Call {
  std::string name;
  std::string path;       // the first string argument; empty when none
  std::string arguments;  // as strace shows them
  std::string result;     // as strace shows it: "0", "-1", "?" ...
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

void Complete(Call& call, const std::string& arguments,
              const std::string& result) {
  call.arguments += arguments;
  call.result = result;
  static const std::regex firstString(R"re("((?:[^"\\]|\\.)*)")re");
  std::smatch match;
  if (kPathCalls.count(call.name) &&
      std::regex_search(call.arguments, match, firstString))
    call.path = match[1];
}

std::vector<Call> ReadTrace(const fs::path& file) {
  // pid, name, arguments and result; a call that another task interrupts
  // is shown in two lines, its start and its "resumed" end
  static const std::regex whole(
      R"re(^(\d+)\s+([a-z_0-9]+)\((.*)\)\s+= (\S+))re");
  static const std::regex start(
      R"re(^(\d+)\s+([a-z_0-9]+)\((.*) <unfinished \.\.\.>$)re");
  static const std::regex end(
      R"re(^(\d+)\s+<\.\.\. [a-z_0-9]+ resumed>(.*)\)\s+= (\S+))re");
  std::vector<Call> calls;
  std::map<std::string, std::size_t> unfinished;  // by pid
  std::ifstream trace(file);
  for (std::string text; std::getline(trace, text);) {
    std::smatch match;
    if (std::regex_search(text, match, whole)) {
      calls.push_back({CallName(match[2]), "", "", ""});
      Complete(calls.back(), match[3], match[4]);
    } else if (std::regex_search(text, match, start)) {
      unfinished[match[1]] = calls.size();
      calls.push_back({CallName(match[2]), "", match[3], "?"});
    } else if (std::regex_search(text, match, end) &&
               unfinished.count(match[1])) {
      Complete(calls[unfinished[match[1]]], match[2], match[3]);
      unfinished.erase(match[1]);
    }
  }
  return calls;
}

// The calls whose whole name matches name and whose arguments match
// arguments somewhere.
int Count(const std::vector<Call>& calls, const std::string& name,
          const std::string& arguments = "") {
  const std::regex names(name), pattern(arguments);
  int count = 0;
  for (const Call& call : calls)
    count += std::regex_match(call.name, names) &&
             std::regex_search(call.arguments, pattern);
  return count;
}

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

  void TearDown() override {
    if (!mounted_.empty()) umount2(At(mounted_).c_str(), MNT_DETACH);
    TreeTest::TearDown();
  }

  // Mounts at relative a file system that has no user extended attributes
  // (ramfs), until TearDown; false where this process may not mount one.
  bool MountWithoutAttributes(const std::string& relative) {
    fs::create_directories(At(relative));
    if (mount("tovrila-test", At(relative).c_str(), "ramfs", 0, nullptr) != 0)
      return false;
    mounted_ = relative;
    return true;
  }

  // Folder top holding folders folders of files files each, all read-only
  // ("-") or all writable ("+"), in words for Lay and ExpectModes.
  static std::string Words(const std::string& top, int folders, int files,
                           const std::string& mode) {
    std::string words = mode + top + "/";
    for (int d = 0; d < folders; ++d) {
      std::string folder = top + "/d" + std::to_string(d);
      words += " " + mode + folder + "/";
      for (int f = 0; f < files; ++f)
        words += " " + mode + folder + "/f" + std::to_string(f);
    }
    return words;
  }

  // Lays such a folder; returns its entries, top's own included.
  int LayTree(const std::string& top, int folders, int files, bool readOnly) {
    Lay(Words(top, folders, files, readOnly ? "-" : "+"));
    return 1 + folders * (1 + files);
  }

  // The calls of one run of the program on top. The trace lies beside the
  // fixture, which may be sealed, so that an unprivileged user can write it.
  std::vector<Call> Trace(const std::string& top) {
    std::string name = top;
    std::replace(name.begin(), name.end(), '/', '-');
    const fs::path file = base().string() + "-trace-" + name;
    Launch launch;
    launch.executable = strace_;
    launch.args = {"-f",     "-qq", "-o", file.string(), TheProgram().path,
                   Host(top)};
    launch.in = Input::Null;
    Outcome outcome = RunProgram(launch);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    std::vector<Call> calls = ReadTrace(file);
    if (calls.empty()) ADD_FAILURE() << "no trace: " << outcome.errors;
    fs::remove(file);
    return calls;
  }

  std::string strace_;
  std::string mounted_;
};

TEST_F(SystemCallTest, EntriesAreReachedRelativeToTheirFolder) {
  // The target itself is reached by its path; anything below it by one
  // name relative to its open folder, never by a path the kernel would
  // resolve again from the top.
  LayTree("T", 4, 2, true);
  fs::permissions(At("T/d0"), fs::perms::owner_write, fs::perm_options::add);
  Lay("-T/d0/ -T/d0/sub/ -T/d0/sub/f");
  const std::string target = Host("T");
  std::vector<Call> calls = Trace("T");
  for (const Call& call : calls) {
    if (call.path.empty() || call.path == target || call.path == target + "/")
      continue;
    bool inside = call.path.rfind(target + "/", 0) == 0;
    bool relative = call.path[0] != '/';
    EXPECT_FALSE(inside ||
                 (relative && call.path.find('/') != std::string::npos))
        << call.name << "(\"" << call.path << "\")";
  }
  EXPECT_EQ(Count(calls, ".*", R"(AT_FDCWD, "[^"]*/T/[^"])"), 0);
}

// The calls of a run that reach the file system: not those of the memory
// allocator, whose share depends on the build (the sanitizers bring one of
// their own), nor those of the threads waiting for work.
int WalkCalls(const std::vector<Call>& calls) {
  return Count(
      calls, "getdents64|close|fstat|fchmod|fgetxattr|lseek|" + [] {
        std::string names;
        for (const std::string& name : kPathCalls)
          names += (names.empty() ? "" : "|") + name;
        return names;
      }());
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
                             public testing::WithParamInterface<Budget> {
 protected:
  // Two trees of the same shape in folder, one eight times the other: what
  // the larger costs more is what its further entries cost, without the
  // program's start.
  double LayAndCount(const Budget& budget, const std::string& folder) {
    const std::string in = folder.empty() ? "" : folder + "/";
    const std::string small = in + "S", large = in + "L";
    const int smallEntries = LayTree(small, 2, budget.files, budget.readOnly);
    const int largeEntries = LayTree(large, 16, budget.files, budget.readOnly);
    return static_cast<double>(WalkCalls(Trace(large)) -
                               WalkCalls(Trace(small))) /
           (largeEntries - smallEntries);
  }
};

TEST_P(SystemCallBudgetTest, CallsPerEntryStayWithinBudget) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers make calls of their own in every thread";
#endif
  // Where the file system may keep Samba's word, each file's is asked,
  // one call more.
  const Budget& budget = GetParam();
  const bool words =
      getxattr(base().c_str(), "user.DOSATTRIB", nullptr, 0) >= 0 ||
      errno != ENOTSUP;
  const double asked = words ? budget.files / (budget.files + 1.0) : 0;
  EXPECT_LE(LayAndCount(budget, ""), budget.perEntry + asked);
}

TEST_P(SystemCallBudgetTest, NoWordIsAskedWhereTheFileSystemHasNone) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers make calls of their own in every thread";
#endif
  if (!MountWithoutAttributes("R"))
    GTEST_SKIP() << "no ramfs can be mounted here: " << std::strerror(errno);
  EXPECT_LE(LayAndCount(GetParam(), "R"), GetParam().perEntry);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SystemCallBudgetTest,
    // A few hundredths above the level reached: how strace shows the calls
    // of threads that interrupt one another varies a little.
    testing::Values(Budget{"SmallFoldersReadOnly", 2, true, 4.3},
                    Budget{"SmallFoldersWritable", 2, false, 3.3},
                    Budget{"WiderFoldersReadOnly", 30, true, 2.3},
                    Budget{"WiderFoldersWritable", 30, false, 1.3}),
    testing::PrintToStringParamName());

}  // namespace
