// The walk without an echo works on several threads at once, and a run out
// of memory on two of them at once says so once. Two threads meet in the
// entry action of two subfolders before either goes on; a walk in one thread
// never gets the second there, and is given up as hung.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "removal/removal.h"
#include "removal/walk_folder.h"

namespace {

namespace fs = std::filesystem;

// Only says that a walk hangs.
constexpr auto kHung = std::chrono::minutes(2);

// Holds each thread that acts on an entry below the walk's root until two
// threads are there; false when they never were.
class Meeting {
 public:
  bool Arrive() {
    std::unique_lock lock(mutex_);
    threads_.insert(std::this_thread::get_id());
    met_.notify_all();
    return met_.wait_until(lock, hung_,
                           [this] { return threads_.size() >= 2; });
  }
  std::size_t Threads() {
    std::lock_guard lock(mutex_);
    return threads_.size();
  }

 private:
  const std::chrono::steady_clock::time_point hung_ =
      std::chrono::steady_clock::now() + kHung;
  std::mutex mutex_;
  std::condition_variable met_;
  std::set<std::thread::id> threads_;
};

Meeting* meeting = nullptr;
// Where set, the action's allocation fails once the threads met, and each
// thread that got so far counts itself in and leaves its thread ID here.
struct OutOfMemory {
  std::atomic<int> threads;
  std::atomic<pid_t> ids[2];
};
OutOfMemory* outOfMemory = nullptr;

sys::Outcome MeetThenClear(WalkFolder& folder, const sys::ListedEntry& entry,
                           Visit visit) {
  if (folder.Parent && meeting->Arrive() && outOfMemory) {
    const int thread = outOfMemory->threads.fetch_add(1);
    if (thread < 2) outOfMemory->ids[thread] = gettid();
    throw std::bad_alloc();
  }
  return ClearReadOnly(folder, entry, visit);
}

class WalkThreadsTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tovrila-threads-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    top_ = name;
    for (const char* sub : {"T/a", "T/b"}) {
      fs::create_directories(top_ / sub);
      close(open((top_ / sub / "f").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC,
                 0444));
    }
  }
  void TearDown() override {
    meeting = nullptr;
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }

  // The tree walked as a run without V walks it.
  void Walk() {
    WalkCounts counts(4);
    WalkOptions options;
    options.Threads = counts.Slots();
    options.Counts = &counts;
    const std::string path = (top_ / "T").string() + "/";
    options.Looked = sys::LookAtTarget(path).Id;
    ForEachEntryInTree(path, MeetThenClear, options);
  }

  bool ReadOnly(const char* file) {
    struct stat st {};
    return stat((top_ / file).c_str(), &st) != 0 || !(st.st_mode & S_IWUSR);
  }

  fs::path top_;
};

TEST_F(WalkThreadsTest, WalkWithoutEchoRunsOnSeveralThreads) {
  Meeting met;
  meeting = &met;
  Walk();
  EXPECT_GE(met.Threads(), 2u) << "the walk ran in one thread";
  EXPECT_FALSE(ReadOnly("T/a/f"));
  EXPECT_FALSE(ReadOnly("T/b/f"));
}

// Of a thread of process, as /proc shows it: the system call it waits in,
// -1 while it runs; and the processor time it has taken, in clock ticks.
long SystemCallOf(pid_t process, pid_t thread) {
  std::ifstream file("/proc/" + std::to_string(process) + "/task/" +
                     std::to_string(thread) + "/syscall");
  std::string word;
  file >> word;
  return word.empty() || word == "running" ? -1 : std::atol(word.c_str());
}
long TicksOf(pid_t process, pid_t thread) {
  std::ifstream file("/proc/" + std::to_string(process) + "/task/" +
                     std::to_string(thread) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), {});
  const std::size_t name = stat.rfind(") ");
  if (name == std::string::npos) return 0;
  std::istringstream fields(stat.substr(name + 2));
  std::string field;
  long ticks = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k)
    if (k >= 14) ticks += std::atol(field.c_str());  // user and system time
  return ticks;
}

// Both threads run out while the first one's report waits on a full pipe;
// the second, in the meantime, writes nothing of its own.
TEST_F(WalkThreadsTest, OutOfMemoryOnTwoThreadsIsReportedOnce) {
  void* shared = mmap(nullptr, sizeof(OutOfMemory), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* state = new (shared) OutOfMemory{};
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  // The pipe full before the walk starts, so that the first report waits.
  ASSERT_EQ(fcntl(output[1], F_SETFL, O_NONBLOCK), 0);
  std::size_t filled = 0;
  for (char block[4096]; write(output[1], block, sizeof block) > 0;)
    filled += sizeof block;
  for (char byte = 0; write(output[1], &byte, 1) == 1;) ++filled;
  ASSERT_EQ(fcntl(output[1], F_SETFL, 0), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(output[1], 1);
    Meeting met;
    meeting = &met;
    outOfMemory = state;
    Walk();
    _exit(0);  // the run did not end
  }
  close(output[1]);
  // Both threads have run out, and the first one's report waits on the
  // pipe. The second then waits on it with a report of its own, or spins
  // until the first ends the run: a few ticks of processor time in which it
  // writes nothing, while its way to a write takes a small part of one.
  const auto hung = std::chrono::steady_clock::now() + kHung;
  bool settled = false;
  long start[2] = {-1, -1};
  while (!settled && std::chrono::steady_clock::now() < hung) {
    std::this_thread::yield();
    if (state->ids[0] == 0 || state->ids[1] == 0) continue;
    for (int k = 0; k < 2 && !settled; ++k) {
      const pid_t first = state->ids[k];
      const pid_t second = state->ids[1 - k];
      if (SystemCallOf(child, first) != SYS_write) continue;
      if (start[k] < 0) start[k] = TicksOf(child, second);
      settled = SystemCallOf(child, second) == SYS_write ||
                TicksOf(child, second) - start[k] >= 5;
    }
  }
  if (!settled) kill(child, SIGKILL);
  std::string written;
  for (char buffer[4096];;) {
    const ssize_t got = read(output[0], buffer, sizeof buffer);
    if (got <= 0) break;
    written.append(buffer, static_cast<std::size_t>(got));
  }
  close(output[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  munmap(shared, sizeof(OutOfMemory));
  ASSERT_TRUE(settled) << "the threads never both ran out";
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  ASSERT_GE(written.size(), filled);
  EXPECT_EQ(written.substr(filled), "\nNicht genug Speicher\n");
}

}  // namespace
