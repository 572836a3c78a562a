// A tree that another user changes while root walks it: folders and files
// swapped for links to the outside, or for one another. Nothing outside the
// tree may change, and no entry may get the mode of another.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "expect.h"
#include "held.h"
#include "spawn.h"
#include "tree.h"

namespace {

using PosixSwapTest = TreeTest;

constexpr uid_t kNobody = 65534;

mode_t ModeOf(const fs::path& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Names in the order a listing of folder gives them.
std::vector<std::string> Listed(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// Two subfolders of top, the first listed before the second, and the first
// full of files with long names, so that the echo of its listing fills a
// pipe.
struct BigThenLater {
  std::string big, later;
};

BigThenLater MakeBigThenLater(const fs::path& top, int files = 5000,
                              std::size_t nameLength = 200) {
  for (int i = 0; i < 8; ++i)
    fs::create_directory(top / ('c' + std::to_string(i)));
  std::vector<std::string> order = Listed(top);
  BigThenLater made;
  for (const std::string& name : order) {
    if (name[0] != 'c') continue;
    if (made.big.empty()) {
      made.big = name;
    } else if (made.later.empty()) {
      made.later = name;
    } else {
      fs::remove(top / name);
    }
  }
  const std::string tail(nameLength, 'n');
  for (int i = 0; i < files; ++i) {
    fs::path file = top / made.big / (std::to_string(i) + tail);
    close(open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
  }
  return made;
}

// Runs the program with -v into a pipe that is read only once it is full,
// so that the walk waits in the middle of the big folder; meanwhile() then
// runs, and the rest of the output is read.
int RunBlocked(TreeTest& tree, const std::function<void()>& meanwhile) {
  Held held;
  if (!StartHeld(ExpandArgs(tree, {"{P:T}", "/v"}), held)) return -1;
  const int capacity = fcntl(held.out, F_GETPIPE_SZ);
  EXPECT_EQ(WaitUntilQueued(held, capacity), capacity)
      << "the walk did not wait on its output";
  meanwhile();
  return FinishHeld(held);
}

TEST_F(PosixSwapTest, FolderSwappedForALinkWhileTheWalkWaitsIsNotEntered) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "a Linux rename under the walk";
  Lay("+. +T/ -away/ -away/Outside/ -away/Outside/o");
  const BigThenLater made = MakeBigThenLater(At("T"));
  const std::string &big = made.big, &later = made.later;
  std::ofstream(At("T/" + later + "/f"));
  chmod(At("T/" + later + "/f").c_str(), 0444);
  int exitCode = RunBlocked(*this, [&] {
    fs::rename(At("T/" + later), At("parked"));
    fs::create_directory_symlink(At("away/Outside"), At("T/" + later));
  });
  EXPECT_EQ(exitCode, 0);
  ExpectModes("-away/ -away/Outside/ -away/Outside/o -parked/f");
  int readOnly = 0;  // the walk went on after the wait
  for (const auto& entry : fs::directory_iterator(At("T/" + big)))
    readOnly += !(ModeOf(entry.path()) & S_IWUSR);
  EXPECT_EQ(readOnly, 0);
}

// The walked folder is served from what the walk knows of it: a mode that
// another process gives it meanwhile is not undone by its later "..".
TEST_F(PosixSwapTest, ModeGivenMeanwhileToAWalkedFolderStays) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "a Linux chmod under the walk";
  Lay("+. -T/");
  fs::permissions(At("T"), fs::perms::owner_write, fs::perm_options::add);
  const std::string later = MakeBigThenLater(At("T")).later;
  chmod(At("T/" + later).c_str(), 0555);
  chmod(At("T").c_str(), 0555);
  int exitCode = RunBlocked(*this, [&] { chmod(At("T").c_str(), 0775); });
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(ModeOf(At("T")), 0775u);
  EXPECT_EQ(ModeOf(At("T/" + later)), 0755u);
}

// Samba keeps the attribute word as hex text, a NUL and a binary record:
// here version 3, its word in both, and past 64 bytes version 2, which
// ends in a name as long as the record needs.
std::string SambaRecord(unsigned word, std::size_t size) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", word);
  std::string value = hex + std::string(1, '\0');
  if (value.size() % 2) value += '\0';
  const unsigned version = size > 64 ? 2 : 3;
  for (unsigned twice : {version, version}) {
    value += static_cast<char>(twice);
    value += '\0';
  }
  while (value.size() % 4) value += '\0';
  // Version 3: valid flags (the word alone), the word, then ea size, sizes
  // and times; version 2: flags, the word, the same and a third time.
  value += version == 3 ? std::string{1, 0, 0, 0} : std::string(4, '\0');
  value += std::string{static_cast<char>(word), 0, 0, 0};
  for (int i = 0; i < (version == 3 ? 36 : 44); ++i)
    value += static_cast<char>(i * 37 + 1);
  if (version == 2) {
    while (value.size() + 1 < size) value += 'n';
    value += '\0';
  }
  return value;
}

TEST_F(PosixSwapTest, SambaBinaryAttributeRecordIsRead) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "Wine reads the record itself";
  // The folders are sealed once their records are set, which needs write
  // access to them for anyone but root.
  Lay("-. -T/ +T/Hid/ -T/Hid/f +T/Sys/ -T/Sys/g +T/Plain/ -T/Plain/h "
      "+T/Long/ -T/Long/i");
  struct Record {
    const char* folder;
    unsigned word;
    std::size_t size;
  };
  for (const Record& record :
       {Record{"T/Hid", 0x12, 64}, Record{"T/Sys", 0x14, 64},
        Record{"T/Plain", 0x10, 64}, Record{"T/Long", 0x12, 1000}}) {
    std::string value = SambaRecord(record.word, record.size);
    const char* folder = record.folder;
    ASSERT_EQ(setxattr(At(folder).c_str(), "user.DOSATTRIB", value.data(),
                       value.size(), 0),
              0);
    fs::permissions(At(folder), fs::perms::owner_write,
                    fs::perm_options::remove);
  }
  Outcome outcome = Clear(*this, {"{P:T}"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectModes("+T/ +T/Hid/ -T/Hid/f +T/Sys/ -T/Sys/g +T/Plain/ +T/Plain/h");
  ExpectModes("+T/Long/ -T/Long/i");
}

// Without fchmodat2 (Linux before 6.6) modes are changed through a
// descriptor of the entry, which a link cannot redirect either.
TEST_F(PosixSwapTest, WithoutFchmodat2) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "a call of the POSIX build";
  Lay("-. -T/ -T/a -T/Sub/ -T/Sub/b -Outside/ -Outside/file -Outside/Dir/ "
      "-Outside/Dir/c");
  Link(At("Outside/file"), "T/file-link");
  Link(At("Outside/Dir"), "T/Sub/dir-link");
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}"});
  launch.in = Input::Null;
  launch.refusedCall = 452;  // fchmodat2 on x86-64
  Outcome outcome = RunProgram(launch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectModes("+. +T/ +T/a +T/Sub/ +T/Sub/b");
  ExpectModes("-Outside/ -Outside/file -Outside/Dir/ -Outside/Dir/c");
}

// An unprivileged user who owns the tree swaps entries in a loop while root
// clears it, over and over: for some seconds, and however slow the machine,
// for some dozens of runs.
struct SwapLoop {
  std::function<void()> attack;  // one round, as that user
  std::function<void()> reset;   // before each run, as root
  std::function<int()> escapes;  // after each run: outside changes
};

void RunSwapLoop(TreeTest& tree, const SwapLoop& loop, int seconds) {
  pid_t attacker = fork();
  if (attacker == 0) {
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(1);
    for (;;) loop.attack();
  }
  ASSERT_GT(attacker, 0);
  constexpr int kLeastRuns = 50;
  int runs = 0, escapes = 0;
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (runs < kLeastRuns || std::chrono::steady_clock::now() < end) {
    loop.reset();
    // The walk on every processor, and in one thread, in turns.
    Outcome outcome =
        runs % 2 ? Clear(tree, {"{P:T}", "/v"}) : Clear(tree, {"{P:T}"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    ++runs;
    escapes += loop.escapes();
  }
  kill(attacker, SIGKILL);
  waitpid(attacker, nullptr, 0);
  std::printf("%d runs, %d outside changes\n", runs, escapes);
  EXPECT_EQ(escapes, 0) << "in " << runs << " runs";
}

void HandToNobody(TreeTest& tree, const std::vector<std::string>& paths) {
  if (geteuid() != 0) return;
  for (const std::string& path : paths)
    ASSERT_EQ(lchown(tree.At(path).c_str(), kNobody, kNobody), 0) << path;
  chmod(tree.base().c_str(), 0755);
}

TEST_F(PosixSwapTest, FolderSwapLoop) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "Linux renames under the walk";
  if (geteuid() != 0)
    GTEST_SKIP() << "the attacker must be another user than the one who clears";
  // T lists a folder big before d, so that the walk is busy in big
  // between listing d and entering it.
  Lay("+. +T/ -away/ -away/Outside/ -away/Outside/o");
  const std::string later = MakeBigThenLater(At("T"), 300, 10).later;
  std::ofstream(At("T/" + later + "/x"));
  std::vector<std::string> mine = {"T", "T/" + later, "T/" + later + "/x"};
  HandToNobody(*this, mine);
  const std::string d = At("T/" + later), parked = At("T/parked");
  const std::string outside = At("away/Outside");
  SwapLoop loop;
  // The link stands as long as the folder does, so that a walk that lists
  // the folder and opens the name a moment later is as likely as can be to
  // find the link.
  loop.attack = [&] {
    if (rename(d.c_str(), parked.c_str()) != 0) return;
    symlink(outside.c_str(), d.c_str());
    usleep(300);
    unlink(d.c_str());
    rename(parked.c_str(), d.c_str());
    usleep(300);
  };
  // T stays writable for the attacker; what is in it is made read-only.
  loop.reset = [&] {
    for (const std::string& path : mine)
      if (path != "T")
        fchmodat(AT_FDCWD, At(path).c_str(), 0555, AT_SYMLINK_NOFOLLOW);
  };
  loop.escapes = [&] {
    int changed = 0;
    for (const char* path : {"away", "away/Outside", "away/Outside/o"})
      if (!ReadOnly(path)) {
        ++changed;
        chmod(At(path).c_str(), 0555);
      }
    return changed;
  };
  RunSwapLoop(*this, loop, 5);
}

// In two folders of the attacker's, one in root's tree folder and one
// below it: mine, the attacker's own set-user-ID file, and theirs, root's,
// are exchanged, and swapped is swapped for a link to root's secret outside
// the tree.
TEST_F(PosixSwapTest, FileSwapLoop) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "Linux renames under the walk";
  if (geteuid() != 0)
    GTEST_SKIP() << "the attacker must be another user than the one who clears";
  const std::vector<std::string> folders = {"T/in", "T/in/deeper"};
  std::string words = "+. +T/ +T/in/ +T/in/deeper/ -away/ -away/secret";
  std::vector<std::string> owned = folders;
  for (const std::string& folder : folders) {
    words +=
        " -" + folder + "/mine -" + folder + "/theirs -" + folder + "/swapped";
    owned.insert(owned.end(), {folder + "/mine", folder + "/swapped"});
  }
  for (int i = 0; i < 50; ++i) {
    words += " +T/in/f" + std::to_string(i);
    owned.push_back("T/in/f" + std::to_string(i));
  }
  Lay(words);
  HandToNobody(*this, owned);
  struct Pair {
    std::string mine, theirs, swapped, parked;
    int mineFd, theirsFd;  // followed by inode, wherever they are moved
  };
  std::vector<Pair> pairs;
  for (const std::string& folder : folders) {
    Pair pair{At(folder + "/mine"),
              At(folder + "/theirs"),
              At(folder + "/swapped"),
              At(folder + "/parked"),
              -1,
              -1};
    pair.mineFd = open(pair.mine.c_str(), O_PATH | O_CLOEXEC);
    pair.theirsFd = open(pair.theirs.c_str(), O_PATH | O_CLOEXEC);
    pairs.push_back(pair);
  }
  auto mode = [](int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_mode & 07777 : 0;
  };
  auto set = [](int fd, mode_t to) {
    chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), to);
  };
  const std::string secret = At("away/secret");
  SwapLoop loop;
  loop.attack = [&] {
    for (const Pair& pair : pairs) {
      renameat2(AT_FDCWD, pair.mine.c_str(), AT_FDCWD, pair.theirs.c_str(),
                RENAME_EXCHANGE);
      if (rename(pair.swapped.c_str(), pair.parked.c_str()) != 0) continue;
      symlink(secret.c_str(), pair.swapped.c_str());
      usleep(100);
      unlink(pair.swapped.c_str());
      rename(pair.parked.c_str(), pair.swapped.c_str());
    }
  };
  // The attacker's folders stay writable; the files in them are made
  // read-only.
  loop.reset = [&] {
    for (const std::string& path : owned)
      if (std::find(folders.begin(), folders.end(), path) == folders.end())
        fchmodat(AT_FDCWD, At(path).c_str(), 0555, AT_SYMLINK_NOFOLLOW);
    for (const Pair& pair : pairs) {
      set(pair.mineFd, 04555);
      set(pair.theirsFd, 0444);
    }
  };
  loop.escapes = [&] {
    int changed = 0;
    for (const Pair& pair : pairs)
      if (mode(pair.theirsFd) != 0444 && mode(pair.theirsFd) != 0644) ++changed;
    if (ModeOf(At("away/secret")) != 0444) ++changed;
    if (ModeOf(At("away")) != 0555) ++changed;
    chmod(At("away/secret").c_str(), 0444);
    chmod(At("away").c_str(), 0555);
    return changed;
  };
  RunSwapLoop(*this, loop, 5);
  for (const Pair& pair : pairs) {
    close(pair.mineFd);
    close(pair.theirsFd);
  }
}

}  // namespace
