// Trees that try to break the walk: deeper than the path limit, odd names,
// entries that refuse, and a tree that changes while it is walked. Each
// must clear every entry within reach, and say what it could not do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

// The longest path the program's platform takes: PATH_MAX on Linux. Wine
// has none of its own below it, but reaches "Z:\x" as the Linux path
// <prefix>/dosdevices/z:/x.
std::size_t PathLimit() {
  if (!TheProgram().Windows()) return 4096;
  return 4096 + 2 - (TheProgram().winePrefix + "/dosdevices/z:").size();
}

using HostileTreeTest = TreeTest;

// A chain of folders below T, each named name and holding a read-only file
// f, made through descriptors so that no path passes the limit.
void MakeChain(const fs::path& top, const std::string& name, int levels) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < levels; ++level) {
    close(openat(fd, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0) << level;
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  close(fd);
  // Sealed once all is made: changing a mode needs no write permission.
  fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(fchmodat(fd, name.c_str(), 0555, 0), 0) << level;
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  close(fd);
}

// The read-only state of the file and folder of each level, with the
// length of the path the program gives for that level's folder.
struct Level {
  std::size_t folderLength;
  bool fileReadOnly;
};

std::vector<Level> ReadChain(const fs::path& top, std::size_t hostLength,
                             const std::string& name) {
  std::vector<Level> levels;
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::size_t length = hostLength + 1;  // with its trailing delimiter
  while (fd >= 0) {
    struct stat st;
    if (fstatat(fd, "f", &st, 0) != 0) break;
    levels.push_back({length, !(st.st_mode & S_IWUSR)});
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    length += name.size() + 1;
  }
  if (fd >= 0) close(fd);
  return levels;
}

// Tovrila.exe reaches what the path limit lets it; the POSIX build makes
// every call relative to an open folder and clears a chain to its bottom.
// The chain cleared from its top down to some level and not below, and all
// of it on POSIX; under Wine, whose server passes Linux whole paths of
// PATH_MAX at most, at least as deep as a path within that limit, which
// is the reach of the Windows build there (on Windows itself every entry
// is reached relative to its folder). Returns the levels cleared.
int ExpectReachCleared(const std::vector<Level>& levels, int made) {
  EXPECT_EQ(static_cast<int>(levels.size()), made);
  int cleared = 0;
  while (cleared < static_cast<int>(levels.size()) &&
         !levels[cleared].fileReadOnly)
    ++cleared;
  for (std::size_t i = cleared; i < levels.size(); ++i)
    EXPECT_TRUE(levels[i].fileReadOnly)
        << "folder of " << levels[i].folderLength;
  if (!TheProgram().Windows()) {
    EXPECT_EQ(cleared, made);
  } else {
    for (const Level& level : levels) {
      if (level.folderLength + 3 < PathLimit()) {
        EXPECT_FALSE(level.fileReadOnly) << "folder of " << level.folderLength;
      }
    }
  }
  return cleared;
}

TEST_F(HostileTreeTest, DeeperThanThePathLimit) {
  Lay("+. +T/");
  const std::string name(100, 'n');
  const int levels = static_cast<int>(2 * PathLimit() / name.size());
  MakeChain(At("T"), name, levels);
  Outcome outcome = Clear(*this, {"{P:T}"});
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.signal, 0);
  // What lies beyond reach is reported.
  int cleared =
      ExpectReachCleared(ReadChain(At("T"), Host("T").size(), name), levels);
  EXPECT_EQ(outcome.exitCode, cleared == levels ? 0 : 2) << outcome.errors;
  EXPECT_EQ(outcome.errors.empty(), cleared == levels);
}

TEST_F(HostileTreeTest, TenThousandLevels) {
  // Wine's server checks every folder of a path on each open, so the 2,000
  // levels within its reach would take minutes; the chains above and in
  // names_test.cpp cover that reach.
  if (TheProgram().Windows()) GTEST_SKIP() << "minutes under Wine";
  Lay("+. +T/");
  MakeChain(At("T"), "d", 10000);
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}"});
  launch.in = Input::Null;
  // Every level keeps its folder open: with the soft limit most users have,
  // the walk once ended after about a thousand levels.
  launch.openFiles = 1024;
  Outcome outcome = RunProgram(launch);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectReachCleared(ReadChain(At("T"), Host("T").size(), "d"), 10000);
}

// True when output is " " + name for every name, in some order.
bool IsEchoOf(const std::string& output, std::multiset<std::string> names,
              std::size_t pos = 0) {
  if (names.empty()) return pos == output.size();
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (output.compare(pos, it->size() + 1, " " + *it) != 0) continue;
    std::multiset<std::string> rest = names;
    rest.erase(rest.find(*it));
    if (IsEchoOf(output, rest, pos + it->size() + 1)) return true;
  }
  return false;
}

TEST_F(HostileTreeTest, OddNamesAreClearedAndEchoedAsTheyAre) {
  std::vector<std::string> names = {
      "with space", " leading space", ".leading.dot", "..two.dots",
      "-dash",      "percent%s",      "semi;colon"};
  if (!TheProgram().Windows()) {
    // Bytes a Windows name cannot hold, or that Wine would translate.
    names.insert(names.end(),
                 {"trailing space ", "trailing.dot.", "ctl\x01\x1f\x7f",
                  // Each side of printable ASCII, which is shown as it is.
                  "edge\x1f ~\x7f~", "\x80\xfe\xff not utf-8", "back\\slash",
                  "star*", "q?",
                  "\xc3\xbc"
                  "ber",
                  "quote\"d", "new\nline"});
  }
  Lay("-. -T/");
  fs::permissions(At("T"), fs::perms::owner_write, fs::perm_options::add);
  for (const std::string& name : names) {
    std::ofstream(At("T") / name) << name;
    fs::permissions(At("T") / name, fs::perms::owner_write,
                    fs::perm_options::remove);
  }
  fs::permissions(At("T"), fs::perms::owner_write, fs::perm_options::remove);
  Outcome outcome = Clear(*this, {"{P:T}", "/nv"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  std::multiset<std::string> echoed;
  for (std::string name : names) {
    for (char& c : name)  // control characters are shown as "?"
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    if (name.rfind("\x80\xfe\xff", 0) == 0)  // as each byte of no UTF-8
      name.replace(0, 3, "???");
    echoed.insert(name);
  }
  echoed.insert({".", ".."});
  EXPECT_TRUE(IsEchoOf(outcome.output, echoed)) << Printable(outcome.output);
  for (const std::string& name : names)
    EXPECT_FALSE(ReadOnly("T/" + name)) << Printable(name);
}

TEST_F(HostileTreeTest, UnlistableFolderIsReportedAndPassedOver) {
  // Root lists a folder of mode 000 all the same: run as a user who owns
  // the tree but cannot.
  if (std::string why; Stranger(&why) == static_cast<uid_t>(-1)) {
    GTEST_SKIP() << why;
  }
  Lay("-. -T/ -T/a -T/Locked/ -T/Locked/f -T/z/ -T/z/g");
  chmod(At("T/Locked").c_str(), 0);
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}"});
  launch.in = Input::Null;
  Outcome outcome = RunAsStranger(base(), launch);
  // Wine changes a mode only through a Linux file it could open, which a
  // folder of mode 000 refuses even to its owner.
  const bool wine = TheProgram().Windows();
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(
      MatchErrors(*this,
                  std::string(wine ? "Ordner nicht gelesen, Schreibschutz "
                                     "nicht entfernt: "
                                   : "Ordner nicht gelesen: ") +
                      "{P:T/Locked/}: Zugriff verweigert{NL}",
                  outcome.errors),
      "");
  ExpectModes("+T/ +T/a +T/z/ +T/z/g");
  struct stat st;
  ASSERT_EQ(stat(At("T/Locked").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, wine ? 0 : S_IWUSR)
      << "only the owner write bit is added";
  chmod(At("T/Locked").c_str(), 0700);  // to look inside
  ExpectModes("-T/Locked/f");
}

TEST_F(HostileTreeTest, EntryThatCannotChangeIsReportedAndPassedOver) {
  Lay("-. -T/ -T/a -T/frozen -T/z");
  if (!Freeze("T/frozen")) GTEST_SKIP() << "no immutable files here";
  Outcome outcome = Clear(*this, {"{P:T}", "/v"});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(MatchOutput(*this, "{LS:T}", outcome.output), "");
  EXPECT_EQ(MatchErrors(*this,
                        "Schreibschutz nicht entfernt: {P:T/frozen}: "
                        "Zugriff verweigert{NL}",
                        outcome.errors),
            "");
  ExpectModes("+T/ +T/a -T/frozen +T/z");
}

// 20 folders of 100 files below T, all read-only ('-') or writable ('+').
std::string StableTree(char mode) {
  std::string words = std::string(1, mode) + ". " + mode + "T/";
  for (int d = 0; d < 20; ++d) {
    std::string folder = ' ' + std::string(1, mode) + "T/d" + std::to_string(d);
    words += folder + "/";
    for (int f = 0; f < 100; ++f) words += folder + "/f" + std::to_string(f);
  }
  return words;
}

TEST_F(HostileTreeTest, TreeChangingDuringTheWalk) {
  Lay(StableTree('-') + " +T/churn/");
  std::atomic<bool> done{false};
  std::thread churn([&] {
    const fs::path place = At("T/churn");
    std::error_code ec;
    for (unsigned round = 0; !done; ++round) {
      fs::path folder = place / ("sub" + std::to_string(round % 7));
      fs::create_directory(folder, ec);
      std::ofstream(folder / "x") << round;
      std::ofstream(place / ("file" + std::to_string(round % 13))) << round;
      chmod((folder / "x").c_str(), 0444);
      if (round % 3 == 0) fs::remove_all(folder, ec);
      fs::remove(place / ("file" + std::to_string((round + 5) % 13)), ec);
    }
  });
  Outcome outcome = Clear(*this, {"{P:T}", "/v"});
  done = true;
  churn.join();
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectModes(StableTree('+'));
}

}  // namespace
