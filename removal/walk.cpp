// The walks, and the one-thread walk itself: depth first, every entry of a
// folder acted on before any of its subfolders is entered, in the order
// the folders list them, so that an echo comes out in that order.
//
// A folder is listed once for its entries; the subfolders to enter are
// taken from that listing when one read held it all, and from a second
// listing, a read at a time, when not, so that memory stays flat in width.
// The folders of the way down stay held, as far as the descriptors allow:
// beyond that the outer ones are closed, their subfolders still to enter
// kept, and opened again through the one below on the way back up, checked
// to be the same folder.
#include <algorithm>
#include <memory>
#include <vector>

#include "console/console.h"
#include "removal/removal.h"
#include "removal/texts.h"
#include "removal/walk_folder.h"

namespace {

struct Level {
  std::unique_ptr<WalkFolder> owned;  // null for the walk's root
  WalkFolder* folder = nullptr;
  bool listed = false;  // its entries have been acted on
  bool ended = false;   // its listing has no more subfolders to give
  std::vector<sys::ListedEntry> toEnter;  // in listing order
  std::size_t next = 0;                   // the first of toEnter not entered
};

class OneThreadWalk {
 public:
  OneThreadWalk(const WalkStep& step, Echo echo, WalkCounts::Slot& slot,
                std::size_t mostHeld)
      : step_(step),
        echo_(echo),
        slot_(slot),
        mostHeld_(std::max<std::size_t>(mostHeld, 2)) {}

  void Run(WalkFolder& root) {
    Level level;
    level.folder = &root;
    levels_.push_back(std::move(level));
    while (!levels_.empty()) {
      Level& top = levels_.back();
      if (!top.listed) {
        ListEntries(top);
        if (!step_.tree) break;
      } else if (top.next < top.toEnter.size()) {
        Enter(top.toEnter[top.next++]);
      } else if (!top.ended) {
        top.toEnter.clear();
        top.next = 0;
        ReadSubfolders(top);
      } else {
        Leave();
      }
    }
  }

 private:
  void ListEntries(Level& level) {
    level.listed = true;
    WalkFolder& folder = *level.folder;
    std::size_t parts = 0;
    sys::Dword code = 0;
    while (step_.Read(folder, parts, part_, code)) {
      // A second read: the subfolders come from a listing of their own.
      if (++parts == 2) level.toEnter.clear();
      step_.Act(folder, part_, echo_, slot_,
                [&](const sys::ListedEntry& entry) {
                  if (parts == 1) level.toEnter.push_back(entry);
                });
    }
    level.ended = parts < 2 || code != sys::kErrorNoMoreFiles;
    if (!level.ended && !sys::RewindListing(*folder.held)) {
      ReportListingEnd(folder, sys::GetLastError(), parts);
      level.ended = true;
    }
  }

  // The subfolders of the listing's next read; at its end, none.
  void ReadSubfolders(Level& level) {
    sys::Dword code = 0;
    // The listing was read to its end before: what breaks it now is new.
    if (!step_.Read(*level.folder, 1, part_, code)) {
      level.ended = true;
      return;
    }
    for (std::size_t i = 0; i < part_.count; ++i)
      if (step_.Enters(part_.entries[i]))
        level.toEnter.push_back(part_.entries[i]);
  }

  void Enter(const sys::ListedEntry& entry) {
    MakeRoom();
    std::unique_ptr<WalkFolder> child =
        step_.Open(*levels_.back().folder, entry, slot_);
    if (!child) return;
    Level level;
    level.folder = child.get();
    level.owned = std::move(child);
    levels_.push_back(std::move(level));
  }

  // Room for one more held folder: the outermost one held is closed, its
  // subfolders still to enter read out of its listing first.
  void MakeRoom() {
    if (levels_.size() - firstHeld_ < mostHeld_) return;
    Level& outer = levels_[firstHeld_++];
    outer.toEnter.erase(outer.toEnter.begin(),
                        outer.toEnter.begin() + outer.next);
    outer.next = 0;
    while (!outer.ended) ReadSubfolders(outer);
    sys::CloseFolder(outer.folder->held);
    outer.folder->held = nullptr;
  }

  void Leave() {
    std::size_t at = levels_.size() - 1;
    WalkFolder& done = *levels_[at].folder;
    if (at > 0) {
      Level& up = levels_[at - 1];
      if (!up.folder->held) {
        if (done.held) {
          up.folder->held = sys::OpenParent(*done.held, up.folder->id);
          if (!up.folder->held) lostCode_ = sys::GetLastError();
        }
        // Not held again: neither it nor what lies above can be reached.
        if (!up.folder->held) {
          if (up.next < up.toEnter.size())
            ReportFailure(kFolderNotReadToEnd, PathOf(*up.folder), lostCode_);
          up.next = up.toEnter.size();
        }
        firstHeld_ = at - 1;
      }
      sys::CloseFolder(done.held);
      done.held = nullptr;
    }
    levels_.pop_back();
  }

  const WalkStep& step_;
  const Echo echo_;
  WalkCounts::Slot& slot_;
  const std::size_t mostHeld_;
  std::vector<Level> levels_;
  std::size_t firstHeld_ = 0;  // levels_ from here on hold their folder
  sys::Dword lostCode_ = 0;
  sys::ListingPart part_;
};

void Walk(const std::string& path, EntryAction action,
          const WalkOptions& options, bool tree) {
  WalkFolder root;
  if (!HoldRoot(root, path)) return;
  const WalkStep step{options.mask, action, tree, options.enterHidden,
                      options.listChanges};
  // A few descriptors per thread, or the threads would wait for them.
  const std::size_t mostHeld = std::max<std::size_t>(sys::FoldersToHold(), 2);
  WalkCounts uncounted(1);
  WalkCounts& counts = options.counts ? *options.counts : uncounted;
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
      std::min(options.threads, counts.Slots()), mostHeld / 8));
  if (!options.echo && threads > 1)
    WalkInParallel(root, step, threads, counts, mostHeld);
  else
    WalkInOneThread(root, step, options.echo ? EchoName : nullptr,
                    counts.For(0), mostHeld);
  sys::CloseFolder(root.held);  // null when it could not be held again
}

}  // namespace

void WalkInOneThread(WalkFolder& root, const WalkStep& step, Echo echo,
                     WalkCounts::Slot& slot, std::size_t mostHeld) {
  OneThreadWalk(step, echo, slot, mostHeld).Run(root);
}

void ForEachEntry(const std::string& folder, EntryAction action,
                  const WalkOptions& options) {
  Walk(folder, action, options, false);
}

void ForEachEntryInTree(const std::string& folder, EntryAction action,
                        const WalkOptions& options) {
  Walk(folder, action, options, true);
}
