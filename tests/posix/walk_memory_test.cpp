// What a walk allocates at its peak, counted inside the process by the
// operator new of this test program, so that no other process's load can
// change the figure: flat in a folder's width, linear in the tree's depth,
// in the parallel walk as in the one-thread walk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "removal/removal.h"
#include "removal/walk_folder.h"

namespace {

std::atomic<long> allocated = 0;
std::atomic<long> peak = 0;

void* Counted(std::size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  long now = allocated += static_cast<long>(malloc_usable_size(block));
  for (long high = peak; now > high && !peak.compare_exchange_weak(high, now);)
    ;
  return block;
}

void Uncounted(void* block) {
  if (!block) return;
  allocated -= static_cast<long>(malloc_usable_size(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Counted(size); }
void* operator new[](std::size_t size) { return Counted(size); }
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { Uncounted(block); }

namespace {

namespace fs = std::filesystem;

sys::Outcome Nothing(WalkFolder&, const sys::ListedEntry&, Visit) {
  return sys::Outcome::kAlreadyWritable;
}

class WalkMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tovrila-memory-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    top_ = name;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }

  // count entries in folder, each with a name of 40 bytes; subfolders or
  // files.
  void Fill(const fs::path& folder, int count, bool subfolders) {
    fs::create_directories(folder);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < count; ++i) {
      std::string name = std::to_string(i) + std::string(34, 'n');
      if (subfolders)
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
      else
        close(openat(fd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
    }
    close(fd);
  }

  // A chain of levels folders with names of 100 bytes: held once per
  // level, the paths of 1,000 levels would take 50 MB.
  fs::path Chain(const std::string& top_name, int levels) {
    const std::string name(100, 'c');
    fs::path top = top_ / top_name;
    fs::create_directories(top);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels; ++i) {
      mkdirat(fd, name.c_str(), 0755);
      int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
    }
    close(fd);
    return top;
  }

  // The most the walk of folder had allocated at once beyond what was
  // allocated before it.
  long PeakOf(const fs::path& folder, unsigned threads) {
    WalkFolder root;
    const std::string path = folder.string() + "/";
    if (!HoldRoot(root, path, sys::LookAtTarget(path).Id)) {
      ADD_FAILURE() << folder << " cannot be held";
      return -1;
    }
    long before = allocated;
    peak = before;
    const WalkStep step{Nothing, true, false, false};
    WalkCounts counts(threads);
    if (threads > 1)
      WalkInParallel(root, step, threads, counts, 4096);
    else
      WalkInOneThread(root, step, nullptr, counts.For(0), 4096);
    long most = peak - before;
    sys::CloseFolder(root.Held);
    return most;
  }

  fs::path top_;
};

// Both kinds of walk, and the parallel one on every processor there is.
class WalkMemoryPerThreads : public WalkMemory,
                             public ::testing::WithParamInterface<unsigned> {
 protected:
  unsigned Threads() const {
    return GetParam() ? GetParam() : std::max(sys::WalkThreads(), 2u);
  }
};

TEST_P(WalkMemoryPerThreads, IsFlatInTheWidthOfAFolder) {
  // Both wide enough for every thread to hold a read of its own. One read's
  // entries per thread at most, however many reads there are (about 100 KiB
  // each; how many threads hold one at the peak varies), and of subfolders
  // no more waiting to be entered than keep the threads busy: the whole
  // listing of the wider would be 4 MiB more.
  for (bool subfolders : {false, true}) {
    SCOPED_TRACE(subfolders ? "subfolders" : "files");
    const std::string kind = subfolders ? "folders" : "files";
    Fill(top_ / ("narrow" + kind), 10000, subfolders);
    Fill(top_ / ("wide" + kind), 40000, subfolders);
    long narrow = PeakOf(top_ / ("narrow" + kind), Threads());
    long wide = PeakOf(top_ / ("wide" + kind), Threads());
    ASSERT_GT(narrow, 0);
    EXPECT_LT(wide - narrow, 1024 * 1024) << narrow << " against " << wide;
    EXPECT_LT(wide, 4 * 1024 * 1024);
  }
}

TEST_P(WalkMemoryPerThreads, IsLinearInDepth) {
  long shallow = PeakOf(Chain("shallow", 100), Threads());
  long deep = PeakOf(Chain("deep", 1100), Threads());
  ASSERT_GT(shallow, 0);
  // A level costs its folder's record and name, not its path.
  EXPECT_LT((deep - shallow) / 1000, 1024) << shallow << " against " << deep;
}

INSTANTIATE_TEST_SUITE_P(Walks, WalkMemoryPerThreads, ::testing::Values(1u, 0u),
                         [](const auto& info) {
                           return info.param == 1 ? std::string("OneThread")
                                                  : std::string("Parallel");
                         });

}  // namespace
