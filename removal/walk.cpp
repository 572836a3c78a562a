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
#include "front/switches.h"
#include "front/texts.h"
#include "removal/removal.h"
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
  OneThreadWalk(const std::string& mask, EntryAction action, bool tree,
                std::size_t mostHeld)
      : mask_(mask),
        action_(action),
        tree_(tree),
        mostHeld_(std::max<std::size_t>(mostHeld, 2)) {}

  void Run(WalkFolder& root) {
    Level level;
    level.folder = &root;
    levels_.push_back(std::move(level));
    while (!levels_.empty()) {
      Level& top = levels_.back();
      if (!top.listed) {
        ListEntries(top);
        if (!tree_) break;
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
    sys::Dword code;
    for (;;) {
      if (!sys::ReadListing(*folder.held, part_)) {
        code = sys::GetLastError();
        break;
      }
      // A second read: the subfolders come from a listing of their own.
      if (++parts == 2) level.toEnter.clear();
      for (std::size_t i = 0; i < part_.count; ++i) {
        const sys::ListedEntry& entry = part_.entries[i];
        if (MatchesMask(mask_, entry.name)) action_(folder, entry);
        if (tree_ && parts == 1 && IsToEnter(entry))
          level.toEnter.push_back(entry);
      }
    }
    ReportListingEnd(folder, code, parts);
    level.ended = parts < 2 || code != sys::kErrorNoMoreFiles;
    if (!level.ended && !sys::RewindListing(*folder.held)) {
      ReportListingEnd(folder, sys::GetLastError(), parts);
      level.ended = true;
    }
  }

  // The subfolders of the listing's next read; at its end, none.
  void ReadSubfolders(Level& level) {
    if (!sys::ReadListing(*level.folder->held, part_)) {
      // The listing was read to its end before: what breaks it now is new.
      ReportListingEnd(*level.folder, sys::GetLastError(), 1);
      level.ended = true;
      return;
    }
    for (std::size_t i = 0; i < part_.count; ++i)
      if (IsToEnter(part_.entries[i]))
        level.toEnter.push_back(part_.entries[i]);
  }

  void Enter(const sys::ListedEntry& entry) {
    MakeRoom();
    std::unique_ptr<WalkFolder> child =
        OpenSubfolder(*levels_.back().folder, entry);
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

  const std::string& mask_;
  const EntryAction action_;
  const bool tree_;
  const std::size_t mostHeld_;
  std::vector<Level> levels_;
  std::size_t firstHeld_ = 0;  // levels_ from here on hold their folder
  sys::Dword lostCode_ = 0;
  sys::ListingPart part_;
};

void Walk(const std::string& path, const std::string& mask, EntryAction action,
          bool tree) {
  WalkFolder root;
  if (!HoldRoot(root, path)) return;
  // A few descriptors per thread, or the threads would wait for them.
  std::size_t mostHeld = std::max<std::size_t>(sys::FoldersToHold(), 2);
  unsigned threads = TheSwitches.Verbose ? 1 : sys::WalkThreads();
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, mostHeld / 8));
  if (threads > 1)
    WalkInParallel(root, mask, action, tree, threads, mostHeld);
  else
    WalkInOneThread(root, mask, action, tree, mostHeld);
  sys::CloseFolder(root.held);  // null when it could not be held again
}

}  // namespace

void WalkInOneThread(WalkFolder& root, const std::string& mask,
                     EntryAction action, bool tree, std::size_t mostHeld) {
  OneThreadWalk(mask, action, tree, mostHeld).Run(root);
}

void ForEachEntry(const std::string& folder, const std::string& mask,
                  EntryAction action) {
  Walk(folder, mask, action, false);
}

void ForEachEntryInTree(const std::string& folder, const std::string& mask,
                        EntryAction action) {
  Walk(folder, mask, action, true);
}
