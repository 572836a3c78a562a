// The walk on several threads: each task is one read of a folder's listing
// and the work on what it gave, so that the subfolders of a folder, and
// the reads of a big one, go to whichever thread is free. The next read of
// a folder is handed out as soon as one read is done; one folder's listing
// is read by one thread at a time, in its order.
//
// Tasks are taken last in, first out, which keeps the walk close to depth
// first and the folders held few. Every task holds its folder open: when
// as many are held as the walk may hold, a thread walks the subfolder it
// meets itself, in one thread, within a share of its own.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "console/console.h"
#include "front/texts.h"
#include "removal/walk_folder.h"

namespace {

struct Task {
  WalkFolder* folder;
  std::size_t partsRead;
};

class ParallelWalk {
 public:
  ParallelWalk(const std::string& mask, EntryAction action, bool tree,
               unsigned threads, std::size_t mostHeld)
      : mask_(mask),
        action_(action),
        tree_(tree),
        threads_(threads),
        // At most half for the folders of the tasks, and no more than keep
        // every thread busy, so that memory stays flat in width; the rest
        // for the threads' own walks, a few each.
        mostShared_(std::min<std::size_t>(mostHeld / 2, threads * 64)),
        ownShare_(
            std::max<std::size_t>((mostHeld - mostHeld / 2) / threads, 2)) {}

  void Run(WalkFolder& root) {
    root_ = &root;
    root.users = 1;
    root.refs = 1;
    held_ = 1;
    tasks_.push_back({&root, 0});
    std::vector<std::thread> helpers;
    try {
      for (unsigned i = 1; i < threads_; ++i)
        helpers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // No room for another thread: the walk goes on with those it has.
    }
    Work();
    for (std::thread& helper : helpers) helper.join();
  }

 private:
  void Work() {
    try {
      sys::ListingPart part;
      for (;;) {
        Task task;
        {
          std::unique_lock lock(mutex_);
          ready_.wait(lock, [this] { return !tasks_.empty() || busy_ == 0; });
          if (tasks_.empty()) return;  // and no task can add one
          task = tasks_.back();
          tasks_.pop_back();
          ++busy_;
        }
        Do(task, part);
        std::lock_guard lock(mutex_);
        if (--busy_ == 0 && tasks_.empty()) ready_.notify_all();
      }
    } catch (const std::bad_alloc&) {
      FailRun(kOutOfMemory);
    }
  }

  void Push(Task task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(task);
    }
    ready_.notify_one();
  }

  void Do(const Task& task, sys::ListingPart& part) {
    WalkFolder& folder = *task.folder;
    if (!sys::ReadListing(*folder.held, part)) {
      ReportListingEnd(folder, sys::GetLastError(), task.partsRead);
      StopUsing(folder);
      return;
    }
    ++folder.users;
    Push({&folder, task.partsRead + 1});
    for (std::size_t i = 0; i < part.count; ++i) {
      const sys::ListedEntry& entry = part.entries[i];
      if (MatchesMask(mask_, entry.name)) action_(folder, entry);
      if (tree_ && IsToEnter(entry)) Enter(folder, entry);
    }
    StopUsing(folder);
  }

  void Enter(WalkFolder& parent, const sys::ListedEntry& entry) {
    bool shared = held_.fetch_add(1) < mostShared_;
    sys::Dword attributes = 0;
    sys::HeldFolder* held = sys::OpenSubfolder(*parent.held, entry, attributes);
    if (!held ||
        (attributes & (sys::kAttributeHidden | sys::kAttributeSystem))) {
      if (!held) ReportNotOpened(parent, entry, sys::GetLastError());
      if (held) sys::CloseFolder(held);
      --held_;
      return;
    }
    if (!shared) {
      --held_;
      WalkFolder child;
      child.held = held;
      child.parent = &parent;
      child.name = entry.name;
      child.id = sys::IdOf(*held);
      WalkInOneThread(child, mask_, action_, tree_, ownShare_);
      if (child.held) sys::CloseFolder(child.held);
      return;
    }
    auto* child = new WalkFolder;
    child->held = held;
    child->parent = &parent;
    child->name = entry.name;
    child->id = sys::IdOf(*held);
    child->users = 1;
    child->refs = 1;
    ++parent.refs;
    Push({child, 0});
  }

  // A task is done with folder: the last one closes it.
  void StopUsing(WalkFolder& folder) {
    if (--folder.users != 0) return;
    sys::CloseFolder(folder.held);
    folder.held = nullptr;
    --held_;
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

  const std::string& mask_;
  const EntryAction action_;
  const bool tree_;
  const unsigned threads_;
  const std::size_t mostShared_;
  const std::size_t ownShare_;
  WalkFolder* root_ = nullptr;
  std::atomic<std::size_t> held_ = 0;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Task> tasks_;
  std::size_t busy_ = 0;
};

}  // namespace

void WalkInParallel(WalkFolder& root, const std::string& mask,
                    EntryAction action, bool tree, unsigned threads,
                    std::size_t mostHeld) {
  ParallelWalk(mask, action, tree, threads, mostHeld).Run(root);
}
