// The moment between reading an entry's mode and changing it: the system
// calls of the POSIX layer are wrapped (the linker's --wrap), and right
// before the call that reaches the entry to change it, the entry is swapped
// for a link to a read-only file outside the tree. That file must stay as
// it was, and no failure may be reported for what was a link; on the way
// by name (a folder others may not write), on the entry's own descriptor
// (a folder others may write) and where the kernel has no fchmodat2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>

#include "removal/removal.h"

namespace {

namespace fs = std::filesystem;

constexpr long kFchmodat2 = 452;

// What the wrappers do, set by the test before the walk.
struct Plan {
  enum class At { kNowhere, kChangeByName, kOpenOfTheEntry };
  At swapAt = At::kNowhere;
  bool swapBack = false;  // the file back in place after the change by name
  // The change by name refused for every file, as on FUSE and some
  // network mounts.
  bool byNameUnsupported = false;
  bool noFchmodat2 = false;  // a kernel before 6.6
  std::string victim;        // the entry's name
  std::string outside;       // what the link leads to
};
Plan plan;

void Swap(int dirFd) {
  const std::string away = plan.victim + ".away";
  if (renameat(dirFd, plan.victim.c_str(), dirFd, away.c_str()) != 0 ||
      symlinkat(plan.outside.c_str(), dirFd, plan.victim.c_str()) != 0)
    _exit(100);
}

void SwapBack(int dirFd) {
  const std::string away = plan.victim + ".away";
  if (unlinkat(dirFd, plan.victim.c_str(), 0) != 0 ||
      renameat(dirFd, away.c_str(), dirFd, plan.victim.c_str()) != 0)
    _exit(101);
}

bool IsVictim(const char* name) { return name && plan.victim == name; }

}  // namespace

extern "C" {
long __real_syscall(long number, ...);
int __real_openat(int dirFd, const char* path, int flags, ...);
int __real___openat_2(int dirFd, const char* path, int flags);

long __wrap_syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[5];
  for (long& arg : a) arg = va_arg(args, long);
  va_end(args);
  if (number != kFchmodat2)
    return __real_syscall(number, a[0], a[1], a[2], a[3], a[4]);
  if (plan.noFchmodat2) {
    errno = ENOSYS;
    return -1;
  }
  const int dirFd = static_cast<int>(a[0]);
  // By name relative to its folder; on the entry's descriptor the name is
  // empty.
  const bool byName = IsVictim(reinterpret_cast<const char*>(a[1]));
  if (byName && plan.byNameUnsupported) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (byName && plan.swapAt == Plan::At::kChangeByName) Swap(dirFd);
  const long result = __real_syscall(number, a[0], a[1], a[2], a[3], a[4]);
  const int code = errno;
  if (byName && plan.swapAt == Plan::At::kChangeByName && plan.swapBack)
    SwapBack(dirFd);
  errno = code;
  return result;
}

int __wrap_openat(int dirFd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode =
      (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  if ((flags & O_PATH) && IsVictim(path) &&
      plan.swapAt == Plan::At::kOpenOfTheEntry)
    Swap(dirFd);
  return __real_openat(dirFd, path, flags, mode);
}

// What a fortified build calls for flags that are no constant.
int __wrap___openat_2(int dirFd, const char* path, int flags) {
  if ((flags & O_PATH) && IsVictim(path) &&
      plan.swapAt == Plan::At::kOpenOfTheEntry)
    Swap(dirFd);
  return __real___openat_2(dirFd, path, flags);
}
}

namespace {

struct SwapCase {
  const char* name;
  Plan plan;
  mode_t folderMode;   // 0777: others may rename its entries
  bool victimCleared;  // the file in the entry's place at the end
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class ChangeSwapTest : public testing::TestWithParam<SwapCase> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tovrila-change-swap-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    top_ = name;
    fs::create_directory(top_ / "T");
    fs::create_directory(top_ / "Outside");
    for (const char* file : {"T/f", "Outside/o"})
      close(open((top_ / file).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
    chmod((top_ / "T").c_str(), GetParam().folderMode);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }

  // The walk in a process of its own, so that each case finds fchmodat2
  // there or not anew; what it reported comes back.
  std::string Walk(int& status) {
    FILE* errors = std::tmpfile();
    pid_t pid = fork();
    if (pid == 0) {
      dup2(fileno(errors), 2);
      plan = GetParam().plan;
      plan.victim = "f";
      plan.outside = (top_ / "Outside/o").string();
      const std::string folder = (top_ / "T").string() + "/";
      WalkOptions options;
      options.Looked = sys::LookAtTarget(folder).Id;
      ForEachEntry(folder, ClearReadOnly, options);
      _exit(0);
    }
    waitpid(pid, &status, 0);
    std::rewind(errors);
    std::string text;
    for (int c; (c = std::fgetc(errors)) != EOF;) text += static_cast<char>(c);
    std::fclose(errors);
    return text;
  }

  fs::path top_;
};

TEST_P(ChangeSwapTest, LinkSwappedInChangesNothingOutside) {
  int status = -1;
  const std::string errors = Walk(status);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the swap itself failed";
  EXPECT_EQ(errors, "");
  EXPECT_EQ(ModeOf(top_ / "Outside/o"), 0444u);
  EXPECT_EQ(ModeOf(top_ / "T/f"),
            GetParam().victimCleared ? 0644u : static_cast<mode_t>(0777));
}

Plan Swapped(Plan::At at) {
  Plan made;
  made.swapAt = at;
  return made;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangeSwapTest,
    testing::Values(
        // fchmodat2 by name, not following the link (AT_SYMLINK_NOFOLLOW),
        // refuses it; the descriptor then tells that it is a link.
        SwapCase{"ByName", Swapped(Plan::At::kChangeByName), 0755, false},
        // Back in place before the descriptor's look: the file is changed
        // there, and no failure was one.
        SwapCase{"ByNameAndBack",
                 [] {
                   Plan made = Swapped(Plan::At::kChangeByName);
                   made.swapBack = true;
                   return made;
                 }(),
                 0755, true},
        SwapCase{"ByNameUnsupportedForFiles",
                 [] {
                   Plan made;
                   made.byNameUnsupported = true;
                   return made;
                 }(),
                 0755, true},
        // Opened without following (O_NOFOLLOW), and looked at on its
        // descriptor.
        SwapCase{"OwnDescriptor", Swapped(Plan::At::kOpenOfTheEntry), 0777,
                 false},
        SwapCase{"WithoutFchmodat2",
                 [] {
                   Plan made = Swapped(Plan::At::kOpenOfTheEntry);
                   made.noFchmodat2 = true;
                   return made;
                 }(),
                 0755, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
