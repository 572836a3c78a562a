// An interrupt at the very moment of a change: the POSIX layer's calls that
// change a mode, and its writes, are wrapped (the linker's --wrap), and
// right after the chosen one the signal is raised, on whichever thread of
// the walk made it. The run must then end by that signal, its list naming
// exactly the entries whose bit it removed. The same wrapped write holds a
// block of the list on its way out while the failure path ends the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "front/run_main.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

constexpr long kFchmodat2 = 452;

// What the wrappers do, set by the test before it forks.
struct Plan {
  int signal = 0;
  long afterChange = 0;     // raised right after this change; 0: not
  bool afterBlock = false;  // raised right after the list's first block
  bool holdListWrite = false;
};
Plan plan;
std::atomic<long> changes = 0;
std::atomic<bool> blockWritten = false;

// The held write: it says it is under way, then waits to be let go.
sem_t listWriteEntered;
sem_t listWriteGo;
std::atomic<int> listWritesUnderWay = 0;
std::atomic<bool> letGo = false;

// The changes a thread begins once the run is to stop: only the one of the
// entry it was in may come.
thread_local int changesAfterTheStop = 0;

void Changing() {
  if (RunStopping() && ++changesAfterTheStop > 1) _exit(98);
}

void Changed() {
  if (plan.afterChange != 0 && ++changes == plan.afterChange) {
    const int code = errno;
    raise(plan.signal);
    errno = code;
  }
}

}  // namespace

extern "C" {
long __real_syscall(long number, ...);
int __real_fchmod(int fd, mode_t mode);
ssize_t __real_write(int fd, const void* bytes, size_t count);
int __real_sched_yield();

long __wrap_syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[5];
  for (long& arg : a) arg = va_arg(args, long);
  va_end(args);
  if (number == kFchmodat2 && a[0] >= 0) Changing();
  const long result = __real_syscall(number, a[0], a[1], a[2], a[3], a[4]);
  if (number == kFchmodat2 && result == 0 && a[0] >= 0) Changed();
  return result;
}

int __wrap_fchmod(int fd, mode_t mode) {
  Changing();
  const int result = __real_fchmod(fd, mode);
  if (result == 0) Changed();
  return result;
}

ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
  if (fd != 1) return __real_write(fd, bytes, count);
  if (plan.holdListWrite) {
    // A second write while one is under way: the two would mix, or write
    // the same lines twice.
    if (listWritesUnderWay.fetch_add(1) != 0) _exit(99);
    sem_post(&listWriteEntered);
    while (sem_wait(&listWriteGo) != 0) {
    }
  }
  const ssize_t result = __real_write(fd, bytes, count);
  if (plan.holdListWrite) listWritesUnderWay.fetch_sub(1);
  if (plan.afterBlock && result > 0 && !blockWritten.exchange(true)) {
    const int code = errno;
    raise(plan.signal);
    errno = code;
  }
  return result;
}

// Only a thread that waits for another yields: the failure path waiting
// for the write under way. It lets that write go.
int __wrap_sched_yield() {
  if (plan.holdListWrite && !letGo.exchange(true)) sem_post(&listWriteGo);
  return __real_sched_yield();
}
}

namespace {

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// In a child: standard output to list, standard error to nowhere.
void OutputTo(const fs::path& list) {
  const int out = open(list.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null = open("/dev/null", O_WRONLY);
  if (out < 0 || null < 0) _exit(100);
  dup2(out, 1);
  dup2(null, 2);
}

// Runs the program's RunMain, as main does, in a process of its own with
// standard output to list; its wait status.
int RunInChild(const Plan& chosen, const std::vector<std::string>& args,
               const fs::path& list) {
  const pid_t pid = fork();
  if (pid == 0) {
    OutputTo(list);
    plan = chosen;
    std::vector<char*> argv;
    std::string name = "tovrila";
    argv.push_back(name.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    sys::StartProcess(static_cast<int>(argv.size()), argv.data());
    RunMain();
    EndRun(AnyFailureReported() ? 2 : 0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  return status;
}

struct InterruptCase {
  const char* name;
  Plan plan;
  bool verbose;  // the walk in one thread, with the echo
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class InterruptTest : public testing::TestWithParam<InterruptCase> {
 protected:
  static constexpr int kFolders = 8;
  static constexpr int kFiles = 40;

  // A read-only tree of many folders, so that every thread of the walk
  // has some, in a writable folder, so that no line names it.
  void SetUp() override {
    char name[] = "/tmp/tovrila-interrupt-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    top_ = name;
    std::vector<fs::path> folders = {top_ / "T"};
    for (int d = 0; d < kFolders; ++d)
      folders.push_back(top_ / "T" / ("folder-" + std::to_string(d)));
    for (const fs::path& folder : folders) fs::create_directory(folder);
    for (std::size_t d = 1; d < folders.size(); ++d)
      for (int f = 0; f < kFiles; ++f) {
        const fs::path file =
            folders[d] / ("a-file-with-a-longer-name-" + std::to_string(f));
        close(open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
      }
    for (const fs::path& folder : folders) chmod(folder.c_str(), 0555);
    entries_ = folders.size() + kFolders * kFiles;
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(top_, ignored))
      if (entry.is_directory()) chmod(entry.path().c_str(), 0755);
    fs::remove_all(top_, ignored);
  }

  // The entries of the tree whose owner write bit is set, folders and
  // files alike, without a delimiter at their end.
  std::set<std::string> Writable() {
    std::set<std::string> writable;
    const fs::path tree = top_ / "T";
    struct stat st {};
    if (lstat(tree.c_str(), &st) == 0 && (st.st_mode & S_IWUSR))
      writable.insert(tree.string());
    for (const auto& entry : fs::recursive_directory_iterator(tree))
      if (lstat(entry.path().c_str(), &st) == 0 && (st.st_mode & S_IWUSR))
        writable.insert(entry.path().string());
    return writable;
  }

  static std::set<std::string> Lines(const std::string& list) {
    std::set<std::string> lines;
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);) {
      if (line.size() > 1 && line.back() == '/') line.pop_back();
      lines.insert(line);
    }
    return lines;
  }

  fs::path top_;
  std::size_t entries_ = 0;
};

TEST_P(InterruptTest, ListNamesEveryChangeAndTheSignalEndsTheRun) {
  const InterruptCase& c = GetParam();
  std::vector<std::string> args = {"-c", (top_ / "T").string()};
  if (c.verbose) args.push_back("-v");
  const fs::path list = top_ / "list";
  const int status = RunInChild(c.plan, args, list);
  ASSERT_TRUE(WIFSIGNALED(status))
      << "status " << status << "; 98: changes after the stop";
  EXPECT_EQ(WTERMSIG(status), c.plan.signal);
  const std::string bytes = Read(list);
  ASSERT_TRUE(bytes.empty() || bytes.back() == '\n') << bytes;
  const std::set<std::string> listed = Lines(bytes);
  const std::set<std::string> cleared = Writable();
  EXPECT_EQ(listed, cleared) << bytes;
  // Stopped before its next entry: each thread made at most the change it
  // was making (a run that went on would have ended with 98), and with the
  // echo, in one thread, that was the change after which it came.
  if (c.verbose && c.plan.afterChange != 0) {
    EXPECT_EQ(cleared.size(), static_cast<std::size_t>(c.plan.afterChange));
  }
  EXPECT_LT(cleared.size(), entries_);
}

Plan AfterChange(int signal, long change) {
  Plan made;
  made.signal = signal;
  made.afterChange = change;
  return made;
}

Plan AfterBlock(int signal) {
  Plan made;
  made.signal = signal;
  made.afterBlock = true;
  return made;
}

// The first entry, one in the middle of the list's first block (some 70
// lines), and the one whose line fills it, which is then written.
INSTANTIATE_TEST_SUITE_P(
    Table, InterruptTest,
    testing::Values(
        InterruptCase{"FirstEntry", AfterChange(SIGINT, 1), false},
        InterruptCase{"MiddleOfABlock", AfterChange(SIGTERM, 30), false},
        InterruptCase{"EndOfABlock", AfterBlock(SIGINT), false},
        InterruptCase{"HangUpInTheMiddle", AfterChange(SIGHUP, 50), false},
        InterruptCase{"FirstEntryWithEcho", AfterChange(SIGINT, 1), true},
        InterruptCase{"MiddleOfABlockWithEcho", AfterChange(SIGHUP, 30), true},
        InterruptCase{"EndOfABlockWithEcho", AfterBlock(SIGTERM), true}),
    [](const auto& info) { return std::string(info.param.name); });

// nohup, or a shell's background job, starts a run with the signal ignored:
// it stays so, and the run goes on.
class IgnoredInterruptTest : public testing::TestWithParam<int> {};

TEST_P(IgnoredInterruptTest, StaysIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int signal = GetParam();
  EXPECT_EXIT(
      {
        ::signal(signal, SIG_IGN);
        StopRunOnInterrupt();
        raise(signal);
        _exit(RunStopping() ? 4 : 3);
      },
      testing::ExitedWithCode(3), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredInterruptTest,
                         testing::Values(SIGINT, SIGTERM, SIGHUP));

// The first Ctrl-C stops the run between entries; a second one typed at
// the terminal, by a user who will not wait for that, ends it at once. The
// same signal sent twice by a process, as timeout and a shell do, to the
// process and to its group, is one interrupt: the run ends in order.
class SecondInterruptTest : public testing::TestWithParam<bool> {};

TEST_P(SecondInterruptTest, EndsTheRunAtOnceOnlyFromTheTerminal) {
  const bool typed = GetParam();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    StopRunOnInterrupt();
    sigset_t interrupt, none;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigemptyset(&none);
    // Blocked but while it is waited for, so that none comes unseen; one
    // the handler raises again waits until it is unblocked.
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
    for (const char* step : {"1", "2"}) {
      if (write(ready[1], step, 1) != 1) _exit(5);
      sigsuspend(&none);
      if (!RunStopping()) _exit(4);
    }
    pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
    _exit(3);
  }
  for (int i = 0; i < 2; ++i) {
    char step = 0;
    ASSERT_EQ(read(ready[0], &step, 1), 1);
    if (typed) {
      ASSERT_EQ(write(terminal, "\x03", 1), 1);
    } else {
      ASSERT_EQ(kill(pid, SIGINT), 0);
    }
  }
  int status = -1;
  waitpid(pid, &status, 0);
  for (int fd : {ready[0], ready[1], terminal}) close(fd);
  if (typed) {
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
  } else {
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 3);
  }
}

INSTANTIATE_TEST_SUITE_P(From, SecondInterruptTest, testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "Terminal"
                                                         : "Process");
                         });

// An interrupt where no walk looks for it, as while the help screen is
// written: the run's end is that of an interrupted run all the same.
TEST(InterruptDeathTest, RunEndedAfterAnInterruptEndsBySignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StopRunOnInterrupt();
        raise(SIGTERM);
        EndRun(0);
      },
      testing::KilledBySignal(SIGTERM), "");
}

// The failure path, on one thread, while another writes a block of the
// list: it waits for that write before it writes the list's end, so that
// no line is lost or written twice.
TEST(ListEndTest, FailureWaitsForTheListWriteUnderWay) {
  char name[] = "/tmp/tovrila-list-end-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path list = fs::path(name) / "list";
  // 64 lines of 64 bytes: the last fills the block and writes it.
  std::string expected;
  std::vector<std::string> paths;
  for (int i = 0; i < 64; ++i) {
    std::string path = "/entry-" + std::to_string(100 + i) + "-";
    path.resize(63, 'x');
    paths.push_back(path);
    expected += path + "\n";
  }
  const pid_t pid = fork();
  if (pid == 0) {
    OutputTo(list);
    sem_init(&listWriteEntered, 0, 0);
    sem_init(&listWriteGo, 0, 0);
    plan.holdListWrite = true;
    StartChangeList(false);
    // Detached: FailRun ends the process, and joins nothing.
    std::thread([&] {
      for (const std::string& path : paths) ListChange(path);
    }).detach();
    while (sem_wait(&listWriteEntered) != 0) {
    }
    FailRun(kOutOfMemory);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << "99: the list was written meanwhile";
  EXPECT_EQ(Read(list), expected);
  std::error_code ignored;
  fs::remove_all(name, ignored);
}

}  // namespace
