// The walks a target gets: in one thread (one_thread_walk.cpp) where its
// names are echoed or the threads come to one, else on several
// (parallel_walk.cpp).
#include <algorithm>

#include "removal/removal.h"
#include "removal/walk_folder.h"

namespace {

void Walk(const std::string& path, EntryAction action,
          const WalkOptions& options, bool tree) {
  WalkFolder root;
  root.Look = options.Look;
  if (!HoldRoot(root, path, options.Looked, options.LookedParent)) return;
  const WalkStep step{action,
                      tree,
                      options.EnterHidden,
                      options.ListChanges,
                      options.ListedAs,
                      options.ListedParent};
  // A few descriptors per thread, or the threads would wait for them.
  const std::size_t mostHeld = std::max<std::size_t>(sys::FoldersToHold(), 2);
  WalkCounts uncounted(1);
  WalkCounts& counts = options.Counts ? *options.Counts : uncounted;
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
      std::min(options.Threads, counts.Slots()), mostHeld / 8));
  if (!options.Echo && threads > 1)
    WalkInParallel(root, step, threads, counts, mostHeld);
  else
    WalkInOneThread(root, step, options.Echo ? EchoName : nullptr,
                    counts.For(0), mostHeld);
  sys::CloseFolder(root.Held);  // null when it could not be held again
}

}  // namespace

// A walk shows each entry as its root's path and the names below it: the
// root's path must end in the delimiter for those to be paths.
std::string EnsureTrailingBackslash(const std::string& path) {
  if (path.empty() || path.back() == sys::kPathDelimiter) return path;
  return path + sys::kPathDelimiter;
}

void ForEachEntry(const std::string& folder, EntryAction action,
                  const WalkOptions& options) {
  Walk(folder, action, options, false);
}

void ForEachEntryInTree(const std::string& folder, EntryAction action,
                        const WalkOptions& options) {
  Walk(folder, action, options, true);
}
