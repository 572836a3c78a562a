// The one-thread walk: depth first, every entry of a folder acted on
// before any of its subfolders is entered, in the order the folders list
// them, so that an echo comes out in that order.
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
  std::unique_ptr<WalkFolder> Owned;  // null for the walk's root
  WalkFolder* Folder = nullptr;
  bool Listed = false;  // its entries have been acted on
  bool Ended = false;   // its listing has no more subfolders to give
  std::vector<sys::ListedEntry> ToEnter;  // in listing order
  std::size_t Next = 0;                   // the first of ToEnter not entered
};

class OneThreadWalk {
 public:
  OneThreadWalk(const WalkStep& step, Echo echo, WalkCounts::Slot& slot,
                std::size_t mostHeld)
      : Step(step),
        NameEcho(echo),
        Slot(slot),
        MostHeld(std::max<std::size_t>(mostHeld, 2)) {}

  void Run(WalkFolder& root) {
    Level level;
    level.Folder = &root;
    Levels.push_back(std::move(level));
    // A run that is to stop goes no further, on any thread.
    while (!Levels.empty() && !RunStopping()) {
      Level& top = Levels.back();
      if (!top.Listed) {
        ListEntries(top);
        if (!Step.Tree) break;
      } else if (top.Next < top.ToEnter.size()) {
        Enter(top.ToEnter[top.Next++]);
      } else if (!top.Ended) {
        top.ToEnter.clear();
        top.Next = 0;
        ReadSubfolders(top);
      } else {
        Leave();
      }
    }
  }

 private:
  void ListEntries(Level& level) {
    level.Listed = true;
    WalkFolder& folder = *level.Folder;
    std::size_t parts = 0;
    sys::Dword code = 0;
    while (Step.Read(folder, parts, Part, code)) {
      // A second read: the subfolders come from a listing of their own.
      if (++parts == 2) level.ToEnter.clear();
      Step.Act(folder, Part, NameEcho, Slot,
               [&](const sys::ListedEntry& entry) {
                 if (parts == 1) level.ToEnter.push_back(entry);
               });
    }
    level.Ended = parts < 2 || code != sys::kErrorNoMoreFiles;
    if (!level.Ended && !sys::RewindListing(*folder.Held)) {
      ReportListingEnd(folder, sys::GetLastError(), parts);
      level.Ended = true;
    }
  }

  // The subfolders of the listing's next read; at its end, none.
  void ReadSubfolders(Level& level) {
    sys::Dword code = 0;
    // The listing was read to its end before: what breaks it now is new.
    if (!Step.Read(*level.Folder, 1, Part, code)) {
      level.Ended = true;
      return;
    }
    for (std::size_t i = 0; i < Part.Count; ++i)
      if (Step.Enters(Part.Entries[i]))
        level.ToEnter.push_back(Part.Entries[i]);
  }

  void Enter(const sys::ListedEntry& entry) {
    MakeRoom();
    std::unique_ptr<WalkFolder> child =
        Step.Open(*Levels.back().Folder, entry, Slot);
    if (!child) return;
    Level level;
    level.Folder = child.get();
    level.Owned = std::move(child);
    Levels.push_back(std::move(level));
  }

  // Room for one more held folder: the outermost one held is closed, its
  // subfolders still to enter read out of its listing first.
  void MakeRoom() {
    if (Levels.size() - FirstHeld < MostHeld) return;
    Level& outer = Levels[FirstHeld++];
    outer.ToEnter.erase(outer.ToEnter.begin(),
                        outer.ToEnter.begin() + outer.Next);
    outer.Next = 0;
    while (!outer.Ended) ReadSubfolders(outer);
    sys::CloseFolder(outer.Folder->Held);
    outer.Folder->Held = nullptr;
  }

  void Leave() {
    std::size_t at = Levels.size() - 1;
    WalkFolder& done = *Levels[at].Folder;
    if (at > 0) {
      Level& up = Levels[at - 1];
      if (!up.Folder->Held) {
        if (done.Held) {
          up.Folder->Held = sys::OpenParent(*done.Held, up.Folder->Id);
          if (!up.Folder->Held) LostCode = sys::GetLastError();
        }
        // Not held again: neither it nor what lies above can be reached.
        if (!up.Folder->Held) {
          if (up.Next < up.ToEnter.size())
            ReportFailure(kFolderNotReadToEnd, PathOf(*up.Folder), LostCode);
          up.Next = up.ToEnter.size();
        }
        FirstHeld = at - 1;
      }
      sys::CloseFolder(done.Held);
      done.Held = nullptr;
    }
    Levels.pop_back();
  }

  const WalkStep& Step;
  const Echo NameEcho;
  WalkCounts::Slot& Slot;
  const std::size_t MostHeld;
  std::vector<Level> Levels;
  std::size_t FirstHeld = 0;  // Levels from here on hold their folder
  sys::Dword LostCode = 0;
  sys::ListingPart Part;
};

}  // namespace

void WalkInOneThread(WalkFolder& root, const WalkStep& step, Echo echo,
                     WalkCounts::Slot& slot, std::size_t mostHeld) {
  OneThreadWalk(step, echo, slot, mostHeld).Run(root);
}
