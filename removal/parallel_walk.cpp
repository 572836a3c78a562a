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
  WalkFolder* folder = nullptr;  // to list on, or the parent of subfolder
  std::unique_ptr<sys::ListedEntry> subfolder;  // to open first, if any
  std::size_t partsRead = 0;
};

class ParallelWalk {
 public:
  ParallelWalk(const WalkStep& step, unsigned threads, WalkCounts& counts,
               std::size_t mostHeld)
      : step_(step),
        threads_(threads),
        counts_(counts),
        // Each keeps its parent open: at most half of the folders the walk
        // may hold, and a bound of its own, so that memory stays flat in
        // width (4,096 cost some 600 KiB). Fewer starve the threads: the
        // one that reads a wide folder then walks most of its subfolders
        // itself. The rest of the folders for the threads' own walks.
        mostWaiting_(std::min<std::size_t>(mostHeld / 2, 4096)),
        ownShare_(
            std::max<std::size_t>((mostHeld - mostHeld / 2) / threads, 2)) {}

  void Run(WalkFolder& root) {
    root_ = &root;
    root.users = 1;
    root.refs = 1;
    Task first;
    first.folder = &root;
    tasks_.push_back(std::move(first));
    std::vector<std::thread> helpers;
    try {
      for (unsigned i = 1; i < threads_; ++i)
        helpers.emplace_back([this, i] { Work(counts_.For(i)); });
    } catch (const std::system_error&) {
      // No room for another thread: the walk goes on with those it has.
    }
    Work(counts_.For(0));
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
          std::unique_lock lock(mutex_);
          ready_.wait(lock, [this] { return !tasks_.empty() || busy_ == 0; });
          if (tasks_.empty()) return;  // and no task can add one
          task = std::move(tasks_.back());
          tasks_.pop_back();
          ++busy_;
        }
        while (task.folder) task = Do(std::move(task), part, found, slot);
        std::lock_guard lock(mutex_);
        if (--busy_ == 0 && tasks_.empty()) ready_.notify_all();
      }
    } catch (const std::bad_alloc&) {
      FailRun(kOutOfMemory);
    }
  }

  void Hand(std::vector<Task>& tasks) {
    if (tasks.empty()) return;
    {
      std::lock_guard lock(mutex_);
      for (Task& task : tasks) tasks_.push_back(std::move(task));
    }
    if (tasks.size() == 1)
      ready_.notify_one();
    else
      ready_.notify_all();
    tasks.clear();
  }

  // Does task; returns the one the thread goes on with, if any.
  Task Do(Task task, sys::ListingPart& part, std::vector<Task>& found,
          WalkCounts::Slot& slot) {
    WalkFolder* folder = task.folder;
    if (task.subfolder) {
      folder = Open(*folder, *task.subfolder, slot);
      waiting_.fetch_sub(1);
      StopUsing(*task.folder);
      if (!folder) return {};
    }
    Task kept;
    for (std::size_t parts = task.partsRead;;) {
      sys::Dword code = 0;
      if (!step_.Read(*folder, parts, part, code)) break;
      ++parts;
      const bool big = part.count >= kBigRead;
      if (big) {
        ++folder->users;
        Task rest;
        rest.folder = folder;
        rest.partsRead = parts;
        found.push_back(std::move(rest));
        Hand(found);
      }
      step_.Act(*folder, part, nullptr, slot,
                [&](const sys::ListedEntry& entry) {
                  if (waiting_.fetch_add(1) >= mostWaiting_) {
                    waiting_.fetch_sub(1);
                    WalkHere(*folder, entry, slot);
                    return;
                  }
                  ++folder->users;
                  if (kept.folder) found.push_back(std::move(kept));
                  kept.folder = folder;
                  kept.subfolder = std::make_unique<sys::ListedEntry>(entry);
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
    WalkFolder* child = step_.Open(parent, entry, slot).release();
    if (!child) return nullptr;
    child->users = 1;
    child->refs = 1;
    ++parent.refs;
    return child;
  }

  // The subfolder's tree walked by this thread alone.
  void WalkHere(WalkFolder& parent, const sys::ListedEntry& entry,
                WalkCounts::Slot& slot) {
    WalkFolder* child = Open(parent, entry, slot);
    if (!child) return;
    WalkInOneThread(*child, step_, nullptr, slot, ownShare_);
    StopUsing(*child);
  }

  // A task is done with folder: the last one closes it.
  void StopUsing(WalkFolder& folder) {
    if (--folder.users != 0) return;
    sys::CloseFolder(folder.held);
    folder.held = nullptr;
    Release(&folder);
  }

  // Its path is shown by the folders below it as long as they live.
  void Release(WalkFolder* folder) {
    while (folder && --folder->refs == 0) {
      WalkFolder* parent = folder->parent;
      if (folder != root_) delete folder;
      folder = parent;
    }
  }

  const WalkStep& step_;
  const unsigned threads_;
  WalkCounts& counts_;
  const std::size_t mostWaiting_;
  const std::size_t ownShare_;
  WalkFolder* root_ = nullptr;
  std::atomic<std::size_t> waiting_ = 0;  // subfolders not opened yet
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Task> tasks_;
  std::size_t busy_ = 0;
};

}  // namespace

void WalkInParallel(WalkFolder& root, const WalkStep& step, unsigned threads,
                    WalkCounts& counts, std::size_t mostHeld) {
  ParallelWalk(step, threads, counts, mostHeld).Run(root);
}
