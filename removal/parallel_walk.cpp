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
#include <vector>

#include "console/console.h"
#include "removal/walk_folder.h"

namespace {

// A read of this many entries or more is of a big folder: the next read of
// it is handed out at once, for another thread to go on with.
constexpr std::size_t kBigRead = 128;

struct Task {
  WalkFolder* Folder = nullptr;  // to list on, or the parent of subfolder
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
    Root = &root;
    root.Users = 1;
    root.Refs = 1;
    Task first;
    first.Folder = &root;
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
    WalkFolder* folder = task.Folder;
    if (task.Subfolder) {
      folder = Open(*folder, *task.Subfolder, slot);
      Waiting.fetch_sub(1);
      StopUsing(*task.Folder);
      if (!folder) return {};
    }
    Task kept;
    for (std::size_t parts = task.PartsRead;;) {
      sys::Dword code = 0;
      if (!Step.Read(*folder, parts, part, code)) break;
      ++parts;
      const bool big = part.Count >= kBigRead;
      if (big) {
        ++folder->Users;
        Task rest;
        rest.Folder = folder;
        rest.PartsRead = parts;
        found.push_back(std::move(rest));
        Hand(found);
      }
      Step.Act(*folder, part, nullptr, slot,
               [&](const sys::ListedEntry& entry) {
                 if (Waiting.fetch_add(1) >= MostWaiting) {
                   Waiting.fetch_sub(1);
                   WalkHere(*folder, entry, slot);
                   return;
                 }
                 ++folder->Users;
                 if (kept.Folder) found.push_back(std::move(kept));
                 kept.Folder = folder;
                 kept.Subfolder = std::make_unique<sys::ListedEntry>(entry);
               });
      Hand(found);
      if (big) break;  // another thread reads on
    }
    StopUsing(*folder);
    return kept;
  }

  // A subfolder opened for a task of its own.
  WalkFolder* Open(WalkFolder& parent, const sys::ListedEntry& entry,
                   WalkCounts::Slot& slot) {
    WalkFolder* child = Step.Open(parent, entry, slot).release();
    if (!child) return nullptr;
    child->Users = 1;
    child->Refs = 1;
    ++parent.Refs;
    return child;
  }

  // The subfolder's tree walked by this thread alone.
  void WalkHere(WalkFolder& parent, const sys::ListedEntry& entry,
                WalkCounts::Slot& slot) {
    WalkFolder* child = Open(parent, entry, slot);
    if (!child) return;
    WalkInOneThread(*child, Step, nullptr, slot, OwnShare);
    StopUsing(*child);
  }

  // A task is done with folder: the last one closes it.
  void StopUsing(WalkFolder& folder) {
    if (--folder.Users != 0) return;
    sys::CloseFolder(folder.Held);
    folder.Held = nullptr;
    Release(&folder);
  }

  // Its path is shown by the folders below it as long as they live.
  void Release(WalkFolder* folder) {
    while (folder && --folder->Refs == 0) {
      WalkFolder* parent = folder->Parent;
      if (folder != Root) delete folder;
      folder = parent;
    }
  }

  const WalkStep& Step;
  const unsigned Threads;
  WalkCounts& Counts;
  const std::size_t MostWaiting;
  const std::size_t OwnShare;
  WalkFolder* Root = nullptr;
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
