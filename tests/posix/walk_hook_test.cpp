// What another process does to the tree between the listing of an entry and
// the walk's work on it, done at that very moment by the entry action: a
// subfolder swapped for a hidden folder or a link is not entered, and a
// mode set meanwhile is not undone; in both kinds of walk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "removal/removal.h"
#include "removal/walk_folder.h"

namespace {

namespace fs = std::filesystem;

// What the hook does when the walk acts on the entry named name of folder.
std::function<void(const WalkFolder& folder, const std::string& name)> hook;

sys::Outcome HookThenClear(WalkFolder& folder, const sys::ListedEntry& entry,
                           Visit visit) {
  if (hook) hook(folder, entry.Name);
  return ClearReadOnly(folder, entry, visit);
}

const WalkStep kTreeStep{HookThenClear, true, false, false};

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

struct Walk {
  const char* name;
  unsigned threads;
};

std::ostream& operator<<(std::ostream& os, const Walk& walk) {
  return os << walk.name;
}

class WalkHookTest : public ::testing::TestWithParam<Walk> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tovrila-hook-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    top_ = name;
    fs::create_directories(top_ / "T/sub");
    fs::create_directories(top_ / "Outside");
    Make(top_ / "T/sub/f");
    Make(top_ / "Outside/o");
  }
  void TearDown() override {
    hook = nullptr;
    std::error_code ignored;
    for (auto& entry : fs::recursive_directory_iterator(top_, ignored))
      if (!entry.is_symlink()) chmod(entry.path().c_str(), 0755);
    fs::remove_all(top_, ignored);
  }

  void Make(const fs::path& file) {
    close(open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
  }

  void Run() {
    WalkFolder root;
    const std::string path = (top_ / "T").string() + "/";
    ASSERT_TRUE(HoldRoot(root, path, sys::LookAtTarget(path).Id));
    WalkCounts counts(GetParam().threads);
    if (GetParam().threads > 1)
      WalkInParallel(root, kTreeStep, GetParam().threads, counts, 4096);
    else
      WalkInOneThread(root, kTreeStep, nullptr, counts.For(0), 4096);
    sys::CloseFolder(root.Held);
  }

  // sub, once listed, is moved away and something else takes its name.
  void SwapSubFor(const std::function<void(const fs::path&)>& make) {
    hook = [this, make](const WalkFolder&, const std::string& name) {
      if (name != "sub") return;
      fs::rename(top_ / "T/sub", top_ / "T/parked");
      make(top_ / "T/sub");
    };
  }

  fs::path top_;
};

TEST_P(WalkHookTest, SubfolderSwappedForAHiddenFolderIsNotEntered) {
  SwapSubFor([this](const fs::path& sub) {
    fs::create_directory(sub);
    Make(sub / "inside");
    const char word[] = "0x2";
    ASSERT_EQ(setxattr(sub.c_str(), "user.DOSATTRIB", word, 3, 0), 0);
  });
  Run();
  EXPECT_EQ(ModeOf(top_ / "T/sub/inside"), 0444u);
}

TEST_P(WalkHookTest, SubfolderSwappedForALinkIsNotEntered) {
  SwapSubFor([this](const fs::path& sub) {
    fs::create_directory_symlink(top_ / "Outside", sub);
  });
  Run();
  EXPECT_EQ(ModeOf(top_ / "Outside/o"), 0444u);
  EXPECT_EQ(ModeOf(top_ / "Outside"), 0755u);
}

TEST_P(WalkHookTest, ModeSetMeanwhileIsNotUndone) {
  chmod((top_ / "T/sub").c_str(), 0555);
  hook = [this](const WalkFolder&, const std::string& name) {
    if (name == "f") chmod((top_ / "T/sub/f").c_str(), 0464);
    if (name == "sub") chmod((top_ / "T/sub").c_str(), 0575);
  };
  Run();
  EXPECT_EQ(ModeOf(top_ / "T/sub/f"), 0664u);
  EXPECT_EQ(ModeOf(top_ / "T/sub"), 0775u);
}

// A file made a link between the listing and the change, in a folder that
// others may write (each mode read and written on the entry's own
// descriptor) and in one they may not (by name): neither the link nor what
// it names is changed, and that is no failure.
TEST_P(WalkHookTest, FileSwappedForALinkIsNotFollowed) {
  for (mode_t mode : {0755, 0777}) {
    SCOPED_TRACE(mode);
    chmod((top_ / "T/sub").c_str(), mode);
    hook = [this](const WalkFolder&, const std::string& name) {
      if (name != "f") return;
      fs::remove(top_ / "T/sub/f");
      fs::create_symlink(top_ / "Outside/o", top_ / "T/sub/f");
    };
    testing::internal::CaptureStderr();
    Run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ModeOf(top_ / "Outside/o"), 0444u);
    fs::remove(top_ / "T/sub/f");
    Make(top_ / "T/sub/f");
  }
}

// The folder's own mode is read again when "." clears it: a bit another
// process set after the folder was opened stays.
TEST_P(WalkHookTest, FolderModeSetAfterItsOpeningIsKept) {
  chmod((top_ / "T/sub").c_str(), 0555);
  hook = [this](const WalkFolder& folder, const std::string& name) {
    if (folder.Name == "sub" && name == ".")
      chmod((top_ / "T/sub").c_str(), 01555);
  };
  Run();
  EXPECT_EQ(ModeOf(top_ / "T/sub"), 01755u);
}

// A parent that cleared itself through its own "." is not cleared again
// through the ".." of a folder below it: made read-only again meanwhile, it
// stays so.
TEST_P(WalkHookTest, ParentListingItselfIsNotClearedFromBelow) {
  chmod((top_ / "T").c_str(), 0555);
  hook = [this](const WalkFolder& folder, const std::string& name) {
    if (folder.Name == "sub" && name == "..") chmod((top_ / "T").c_str(), 0555);
  };
  Run();
  EXPECT_EQ(ModeOf(top_ / "T"), 0555u);
  chmod((top_ / "T").c_str(), 0755);
}

// An entry removed between the listing and the change vanished: no
// failure, also for a user without root's rights, who is told "not found"
// where root might be told nothing else.
TEST_P(WalkHookTest, VanishedEntryIsSilentWithoutRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  constexpr uid_t kNobody = 65534;
  chmod((top_ / "T/sub").c_str(), 0555);
  for (const char* path : {"", "T", "T/sub", "T/sub/f"})
    ASSERT_EQ(lchown((top_ / path).c_str(), kNobody, kNobody), 0) << path;
  hook = [this](const WalkFolder&, const std::string& name) {
    if (name != "f") return;
    chmod((top_ / "T/sub").c_str(), 0755);
    fs::remove(top_ / "T/sub/f");
  };
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
    testing::internal::CaptureStderr();
    Run();
    _exit(testing::internal::GetCapturedStderr().empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a vanished entry was reported";
  EXPECT_FALSE(fs::exists(top_ / "T/sub/f"));
}

// A walk that holds two folders at a time closes the outer ones on its way
// down; one of them moved elsewhere meanwhile is not opened again through
// the folder below it, which now leads into another parent, whose
// subfolders bear the names still to be entered.
TEST(WalkHookReopen, FolderMovedWhileClosedIsNotReachedAgain) {
  char name[] = "/tmp/tovrila-reopen-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path top = name;
  fs::create_directories(top / "T/a/b/c");
  auto make = [](const fs::path& file) {
    close(open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
  };
  make(top / "T/a/b/c/f");
  for (int i = 0; i < 8; ++i) {
    const std::string z = "z" + std::to_string(i);
    fs::create_directories(top / "T/a" / z);
    fs::create_directories(top / "Outside" / z);
    make(top / "Outside" / z / "inside");
  }
  hook = [&](const WalkFolder&, const std::string& entry) {
    if (entry == "f") fs::rename(top / "T/a/b", top / "Outside/b");
  };
  WalkFolder root;
  const std::string path = (top / "T").string() + "/";
  ASSERT_TRUE(HoldRoot(root, path, sys::LookAtTarget(path).Id));
  WalkCounts counts(1);
  testing::internal::CaptureStderr();
  WalkInOneThread(root, kTreeStep, nullptr, counts.For(0), 2);
  const std::string errors = testing::internal::GetCapturedStderr();
  sys::CloseFolder(root.Held);
  hook = nullptr;
  // What is left of a is not reached, and the reason says why.
  EXPECT_EQ(errors,
            "Ordner nicht vollständig gelesen: " + (top / "T/a/").string() +
                ": Ordner wurde verschoben\n");
  EXPECT_EQ(ModeOf(top / "Outside/b/c/f"), 0644u) << "walked before the move";
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(ModeOf(top / "Outside" / ("z" + std::to_string(i)) / "inside"),
              0444u)
        << i;
  std::error_code ignored;
  fs::remove_all(top, ignored);
}

INSTANTIATE_TEST_SUITE_P(Walks, WalkHookTest,
                         ::testing::Values(Walk{"OneThread", 1},
                                           Walk{"Parallel", 4}),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
