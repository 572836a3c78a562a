// The walk on several threads. A task is a subfolder to open and list, or
// the rest of a big folder's listing, so that the subfolders of a folder,
// and the reads of a big one, go to whichever thread is free; one folder's
// listing is read by one thread at a time, in its order.
//
// A thread hands out what it finds, but keeps the last subfolder of each
// folder for itself and goes on with it: a chain of folders is then walked
// by one thread, with no hand-over per level. Tasks are taken last in,
// first out, which keeps the walk close to depth first. The subfolders
// waiting to be opened are bounded, and so are the folders they keep held
// open; beyond that a thread walks the subfolder it meets itself, in one
// thread, within a share of descriptors of its own.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "console/console.h"
#include "removal/walk_folder.h"

namespace {

// A read of this many entries or more is of a big folder: the next read of
// it is handed out at once, for another thread to go on with.
constexpr std::size_t kBigRead = 128;

// A folder as the walk's tasks share it: alive while a task or a folder
// below it needs it, since each folder shows its path through its parents.
struct SharedFolder {
  explicit SharedFolder(WalkFolder& root) : Folder(root) {}
  SharedFolder(std::unique_ptr<WalkFolder> child,
               std::shared_ptr<SharedFolder> parent)
      : Folder(*child), Owned(std::move(child)), Parent(std::move(parent)) {}
  // A level at a time: a deep chain let go at once, freed by recursion,
  // would take the stack with it.
  ~SharedFolder() {
    std::shared_ptr<SharedFolder> up = std::move(Parent);
    while (up && up.use_count() == 1) up = std::move(up->Parent);
  }

  WalkFolder& Folder;
  const std::unique_ptr<WalkFolder> Owned;  // the root is its caller's
  std::shared_ptr<SharedFolder> Parent;
  std::atomic<std::size_t> Users = 0;  // of Use, the one count of its handle
};

// A task's use of a folder's handle, to read its listing or act from it:
// the last use to end closes it, which spares descriptors while the
// folder itself still lives for the paths below it.
class Use {
 public:
  Use() = default;
  explicit Use(std::shared_ptr<SharedFolder> folder)
      : Shared(std::move(folder)) {
    if (Shared) ++Shared->Users;
  }
  Use(const Use& other) : Use(other.Shared) {}
  Use(Use&& other) noexcept = default;
  Use& operator=(Use other) noexcept {
    std::swap(Shared, other.Shared);
    return *this;
  }
  ~Use() {
    if (Shared && --Shared->Users == 0) {
      sys::CloseFolder(Shared->Folder.Held);
      Shared->Folder.Held = nullptr;
    }
  }

  explicit operator bool() const { return Shared != nullptr; }
  WalkFolder& Folder() const { return Shared->Folder; }
  const std::shared_ptr<SharedFolder>& Of() const { return Shared; }

 private:
  std::shared_ptr<SharedFolder> Shared;
};

struct Task {
  Use Folder;  // to list on, or the parent of subfolder
  std::unique_ptr<sys::ListedEntry> Subfolder;  // to open first, if any
  std::size_t PartsRead = 0;
};

class ParallelWalk {
 public:
  ParallelWalk(const WalkStep& step, unsigned threads, WalkCounts& counts,
               std::size_t mostHeld)
      : Step(step),
        Threads(threads),
        Counts(counts),
        // Each keeps its parent open: at most half of the folders the walk
        // may hold, and a bound of its own, so that memory stays flat in
        // width (4,096 cost some 600 KiB). Fewer starve the threads: the
        // one that reads a wide folder then walks most of its subfolders
        // itself. The rest of the folders for the threads' own walks.
        MostWaiting(std::min<std::size_t>(mostHeld / 2, 4096)),
        OwnShare(
            std::max<std::size_t>((mostHeld - mostHeld / 2) / threads, 2)) {}

  void Run(WalkFolder& root) {
    Task first;
    first.Folder = Use(std::make_shared<SharedFolder>(root));
    Tasks.push_back(std::move(first));
    std::vector<std::thread> helpers;
    try {
      for (unsigned i = 1; i < Threads; ++i)
        helpers.emplace_back([this, i] { Work(Counts.For(i)); });
    } catch (const std::system_error&) {
      // No room for another thread: the walk goes on with those it has.
    }
    Work(Counts.For(0));
    for (std::thread& helper : helpers) helper.join();
  }

 private:
  void Work(WalkCounts::Slot& slot) {
    try {
      sys::ListingPart part;
      std::vector<Task> found;
      for (;;) {
        Task task;
        {
          std::unique_lock lock(Mutex);
          Ready.wait(lock, [this] {
            return !Tasks.empty() || Busy == 0 || RunStopping();
          });
          // No task can add one; or the run is to stop, and the tasks
          // left are not done.
          if (Tasks.empty() || RunStopping()) return;
          task = std::move(Tasks.back());
          Tasks.pop_back();
          ++Busy;
        }
        while (task.Folder) task = Do(std::move(task), part, found, slot);
        std::lock_guard lock(Mutex);
        // The threads that wait for a task are woken by one that ends a
        // task, for none can be woken by the interrupt itself.
        if ((--Busy == 0 && Tasks.empty()) || RunStopping()) Ready.notify_all();
      }
    } catch (const std::bad_alloc&) {
      FailRun(kOutOfMemory);
    }
  }

  void Hand(std::vector<Task>& tasks) {
    if (tasks.empty()) return;
    {
      std::lock_guard lock(Mutex);
      for (Task& task : tasks) Tasks.push_back(std::move(task));
    }
    if (tasks.size() == 1)
      Ready.notify_one();
    else
      Ready.notify_all();
    tasks.clear();
  }

  // Does task; returns the one the thread goes on with, if any.
  Task Do(Task task, sys::ListingPart& part, std::vector<Task>& found,
          WalkCounts::Slot& slot) {
    Use use = std::move(task.Folder);
    if (task.Subfolder) {
      Use child = Open(use, *task.Subfolder, slot);
      Waiting.fetch_sub(1);
      use = std::move(child);  // done with the parent
      if (!use) return {};
    }
    WalkFolder& folder = use.Folder();
    Task kept;
    for (std::size_t parts = task.PartsRead;;) {
      sys::Dword code = 0;
      if (!Step.Read(folder, parts, part, code)) break;
      ++parts;
      const bool big = part.Count >= kBigRead;
      if (big) {
        Task rest;
        rest.Folder = use;
        rest.PartsRead = parts;
        found.push_back(std::move(rest));
        Hand(found);
      }
      Step.Act(folder, part, nullptr, slot, [&](const sys::ListedEntry& entry) {
        if (Waiting.fetch_add(1) >= MostWaiting) {
          Waiting.fetch_sub(1);
          WalkHere(use, entry, slot);
          return;
        }
        if (kept.Folder) found.push_back(std::move(kept));
        kept.Folder = use;
        kept.Subfolder = std::make_unique<sys::ListedEntry>(entry);
      });
      Hand(found);
      if (big) break;  // another thread reads on
    }
    return kept;
  }

  // A subfolder of parent opened for a task of its own; none, with any
  // report said, when it is not entered.
  Use Open(const Use& parent, const sys::ListedEntry& entry,
           WalkCounts::Slot& slot) {
    std::unique_ptr<WalkFolder> child = Step.Open(parent.Folder(), entry, slot);
    if (!child) return {};
    return Use(std::make_shared<SharedFolder>(std::move(child), parent.Of()));
  }

  // The subfolder's tree walked by this thread alone.
  void WalkHere(const Use& parent, const sys::ListedEntry& entry,
                WalkCounts::Slot& slot) {
    const Use child = Open(parent, entry, slot);
    if (child) WalkInOneThread(child.Folder(), Step, nullptr, slot, OwnShare);
  }

  const WalkStep& Step;
  const unsigned Threads;
  WalkCounts& Counts;
  const std::size_t MostWaiting;
  const std::size_t OwnShare;
  std::atomic<std::size_t> Waiting = 0;  // subfolders not opened yet
  std::mutex Mutex;
  std::condition_variable Ready;
  std::vector<Task> Tasks;
  std::size_t Busy = 0;
};

}  // namespace

void WalkInParallel(WalkFolder& root, const WalkStep& step, unsigned threads,
                    WalkCounts& counts, std::size_t mostHeld) {
  ParallelWalk(step, threads, counts, mostHeld).Run(root);
}
