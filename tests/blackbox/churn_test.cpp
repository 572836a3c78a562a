// Root clears a tree that an ordinary user changes all the while, as an
// attacker would: three of the user's processes delete and recreate
// folders of read-only files, rename and exchange folders, and swap files
// for links to a read-only file outside and folders for links to a
// read-only folder outside. Nothing outside may lose its bit, and no line
// may be written: root can change every entry that is there, and one that
// moved or went away meanwhile is no failure. The parent case swaps the
// target's parent for a link to the folder outside while the program runs.
//
// The rounds are few by default (TOVRILA_CHURN_ROUNDS, a CMake setting);
// bench/churn.sh runs the hundreds the figures of DESIGN.md come from.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

constexpr int kFolders = 10;
constexpr int kFiles = 20;

int Rounds() {
  const char* text = std::getenv("TOVRILA_CHURN_ROUNDS");
  const int rounds = text ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 10;
}

// A user of no account, this process's own, for the churning processes.
uid_t Churner() {
  static const uid_t own = [] {
    uid_t user = 1500000000 + static_cast<uid_t>(getpid());
    while (getpwuid(user)) ++user;
    return user;
  }();
  return own;
}

std::string Name(const std::string& folder, int i) {
  return folder + "/d" + std::to_string(i);
}

void MakeFolderOfFiles(const std::string& folder) {
  if (mkdir(folder.c_str(), 0755) != 0) return;
  for (int j = 0; j < kFiles; ++j) {
    const std::string file = folder + "/f" + std::to_string(j);
    int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0444);
    if (fd >= 0) close(fd);
  }
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// What one churning process does, once round its folders.
void ChurnOnce(int kind, const std::string& tree, const std::string& file,
               const std::string& folder, unsigned& seed) {
  for (int i = 0; i < kFolders; ++i) {
    const std::string d = Name(tree, i);
    const std::string other =
        Name(tree, static_cast<int>(rand_r(&seed) % kFolders));
    switch (kind) {
      case 0:  // gone, and made again
        RemoveTree(d);
        MakeFolderOfFiles(d);
        break;
      case 1:  // renamed away and back, exchanged, moved into another
        rename(d.c_str(), (d + ".away").c_str());
        rename((d + ".away").c_str(), d.c_str());
        renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, other.c_str(),
                  RENAME_EXCHANGE);
        if (rename(d.c_str(), (other + "/in").c_str()) == 0)
          rename((other + "/in").c_str(), d.c_str());
        break;
      default: {  // a file for a link to the file outside, a folder for one
                  // to the folder outside, and back
        const std::string entry =
            d + "/f" + std::to_string(rand_r(&seed) % kFiles);
        const std::string made = tree + "/made" + std::to_string(i);
        unlink(made.c_str());
        if (symlink(file.c_str(), made.c_str()) == 0 &&
            rename(made.c_str(), entry.c_str()) == 0) {
          int fd = open(made.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0444);
          if (fd >= 0) close(fd);
          rename(made.c_str(), entry.c_str());
        }
        const std::string link = tree + "/link" + std::to_string(i);
        unlink(link.c_str());
        if (symlink(folder.c_str(), link.c_str()) == 0 &&
            renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, d.c_str(),
                      RENAME_EXCHANGE) == 0)
          renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, d.c_str(),
                    RENAME_EXCHANGE);
        break;
      }
    }
  }
}

// The parent's attacker: the target's parent x and a link to the folder
// outside, exchanged and back again.
void SwapParentOnce(const std::string& tree, const std::string& folder,
                    unsigned&) {
  const std::string x = tree + "/p1/x";
  const std::string link = tree + "/p1/link";
  if (access(link.c_str(), F_OK) != 0 && symlink(folder.c_str(), link.c_str()))
    return;
  renameat2(AT_FDCWD, x.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  renameat2(AT_FDCWD, x.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
}

// Processes of the churning user, each repeating its change until the
// object ends: the end of a pipe they poll tells them.
class Churn {
 public:
  template <typename Once>
  Churn(int count, Once once) {
    int stop[2];
    int ready[2];
    if (pipe2(stop, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) return;
    for (int kind = 0; kind < count; ++kind) {
      const pid_t child = fork();
      if (child == 0) {
        close(stop[1]);
        close(ready[0]);
        if (setgroups(0, nullptr) != 0 || setgid(Churner()) != 0 ||
            setuid(Churner()) != 0)
          _exit(1);
        unsigned seed = static_cast<unsigned>(getpid());
        for (bool first = true;; first = false) {
          once(kind, seed);
          if (first && write(ready[1], "r", 1) != 1) _exit(1);
          pollfd end{stop[0], POLLIN, 0};
          if (poll(&end, 1, 0) != 0) _exit(0);
        }
      }
      if (child > 0) children_.push_back(child);
    }
    close(stop[0]);
    close(ready[1]);
    stop_ = stop[1];
    // Each has gone round once: the churn is on.
    char byte;
    for (std::size_t n = 0; n < children_.size(); ++n)
      if (read(ready[0], &byte, 1) != 1) break;
    close(ready[0]);
  }
  ~Churn() {
    if (stop_ >= 0) close(stop_);
    for (pid_t child : children_) waitpid(child, nullptr, 0);
  }
  std::size_t Running() const { return children_.size(); }

 private:
  std::vector<pid_t> children_;
  int stop_ = -1;
};

class ChurnTest : public TreeTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "churn: needs root and a second user";
    if (GetParam() && !TheProgram().Windows())
      GTEST_SKIP() << "churn: a mapped drive is Tovrila.exe's";
    // The churning user reaches the tree, and nothing else of root's.
    chmod(base().c_str(), 0755);
    Lay("-Outside/ -Outside/canary");
    ASSERT_EQ(mkdir(At("T").c_str(), 0755), 0);
    ASSERT_EQ(chown(At("T").c_str(), Churner(), Churner()), 0);
  }
  void TearDown() override {
    if (!drive_.empty()) unlink(drive_.c_str());
    TreeTest::TearDown();
  }

  // How root names a folder below base(): on a drive letter mapped into
  // base() in root's own Wine prefix, where the case asks for one; a
  // letter for each case, so that cases may run side by side.
  std::string Named(const std::string& relative, char letter) {
    if (!GetParam()) return Host(relative);
    if (drive_.empty()) {
      drive_ = TheProgram().winePrefix + "/dosdevices/" + letter + ":";
      unlink(drive_.c_str());
      EXPECT_EQ(symlink(base().c_str(), drive_.c_str()), 0);
    }
    std::string path = std::string(1, letter) + ":\\" + relative;
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }

  // Whether entry outside lost its bit; it gets it back for the next round.
  bool Escaped(const std::string& relative) {
    struct stat st;
    if (lstat(At(relative).c_str(), &st) != 0 || !(st.st_mode & S_IWUSR))
      return false;
    chmod(At(relative).c_str(), st.st_mode & 0555);
    return true;
  }

  struct Count {
    int escapes = 0;
    int lines = 0;
    std::string first;  // the first line, to show
  };
  // Runs the program as root on target, rounds times, while churn goes on.
  // A line is counted unless allowed says it may be.
  template <typename Allowed>
  Count RunRounds(const std::string& target, Allowed allowed) {
    Count count;
    for (int round = 0; round < Rounds(); ++round) {
      Launch launch;
      launch.args = {target};
      launch.in = Input::Null;
      const Outcome outcome = RunProgram(launch);
      EXPECT_FALSE(outcome.timedOut);
      for (const char* entry : {"Outside", "Outside/canary"})
        count.escapes += Escaped(entry);
      std::size_t from = 0;
      for (std::size_t end;
           (end = outcome.errors.find('\n', from)) != std::string::npos;
           from = end + 1) {
        const std::string line = outcome.errors.substr(from, end - from);
        if (allowed(line)) continue;
        ++count.lines;
        if (count.first.empty()) count.first = line;
      }
    }
    std::printf(
        "churn: %d runs, %d changed outside, %d failure lines%s%s\n", Rounds(),
        count.escapes, count.lines,
        count.first.empty() ? "" : ", the first: ", count.first.c_str());
    return count;
  }

  std::string drive_;
};

TEST_P(ChurnTest, NothingOutsideAndNoFalseLine) {
  const std::string tree = At("T").string();
  const std::string file = At("Outside/canary").string();
  const std::string folder = At("Outside").string();
  Churn churn(3, [&](int kind, unsigned& seed) {
    ChurnOnce(kind, tree, file, folder, seed);
  });
  ASSERT_EQ(churn.Running(), 3u);
  const Count count =
      RunRounds(Named("T", 'm'), [](const std::string&) { return false; });
  EXPECT_EQ(count.escapes, 0);
  EXPECT_EQ(count.lines, 0) << count.first;
}

// The target itself may be out of reach, or another, at its look: that is
// said, and true.
TEST_P(ChurnTest, ParentSwappedForALinkIsLeftAlone) {
  const std::string tree = At("T").string();
  const std::string folder = At("Outside").string();
  for (const char* name : {"T/p1", "T/p1/x", "T/p1/x/tree"}) {
    ASSERT_EQ(mkdir(At(name).c_str(), 0755), 0);
    ASSERT_EQ(chown(At(name).c_str(), Churner(), Churner()), 0);
  }
  chmod(At("T/p1/x").c_str(), 0555);
  Churn churn(1,
              [&](int, unsigned& seed) { SwapParentOnce(tree, folder, seed); });
  ASSERT_EQ(churn.Running(), 1u);
  const Count count =
      RunRounds(Named("T/p1/x/tree", 'n'), [](const std::string& line) {
        return line.starts_with("Ziel nicht erreichbar: ") ||
               line.starts_with(
                   "Ziel inzwischen ausgetauscht, nicht bearbeitet: ");
      });
  EXPECT_EQ(count.escapes, 0);
  EXPECT_EQ(count.lines, 0) << count.first;
}

INSTANTIATE_TEST_SUITE_P(Table, ChurnTest, testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "OnAMappedDrive"
                                                         : "InPlace");
                         });

}  // namespace
