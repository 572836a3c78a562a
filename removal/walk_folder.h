// What a walk keeps of each folder it is in, and what both walks do with a
// read of a folder's listing.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "platform/platform.h"
#include "removal/removal.h"

struct WalkFolder {
  sys::HeldFolder* Held = nullptr;  // null while closed to spare descriptors
  WalkFolder* Parent = nullptr;     // null for the target
  std::string Name;  // as listed; the target's whole path, delimiter ended
  sys::EntryId Id;
  LookedAt* Look = nullptr;  // the walk's, where it only looks
  // Kept for RoleOf alone: set from any thread of the walk.
  std::atomic<bool> ListsItself = false;
  std::atomic<bool> ClearedFromBelow = false;
};

// Whether name is "." or "..", which the walk never enters.
bool IsDotName(std::string_view name);
// The rule for "." and "..": which folder the entry of folder's listing
// stands for. The walk asks it once for each entry, from any thread. A
// folder is cleared through its own ".": that is the handle the walk
// holds, so the folder checked is the folder changed, and its mode is read
// once. The ".." of the folders below it is then left alone. A drive's
// root lists no ".", so the first folder below it to ask clears it
// through "..".
EntryRole RoleOf(WalkFolder& folder, const sys::ListedEntry& entry);
// Whether an entry of role is one of the entries the walk counts; and
// whether its clear counts as an entry cleared (the target's parent is no
// entry of the walk's; a folder's own ".", and a root's "..", count for
// the folder, which is one).
constexpr bool CountsAsEntry(EntryRole role) {
  return role == EntryRole::kNamed;
}
constexpr bool CountsAsCleared(EntryRole role) {
  return role != EntryRole::kTargetParent;
}

// Writes an entry's name before its change. Only the one-thread walk takes
// one: the console has no lock, and the echo's order is the listing's.
using Echo = void (*)(const std::string& name);
// The echo of V: " " and the name, shown safely.
void EchoName(const std::string& name);

// An entry's line in the list of changes: path + name + delimiter.
struct ChangeLine {
  std::string_view Path;
  std::string_view Name = {};
  std::string_view Delimiter = {};
};

// The one writer of an entry's echo and of its line in the list, around
// change(), its change: for an entry of a walk and for a file the user
// named alike. What takes memory is done with the lines handed over, the
// echo too: a run that runs out of it ends with every change made so far
// in the list. The line is added once change() has cleared the entry; its
// path is made before, for the same reason. lines: where the lines gather,
// null where none is listed.
template <typename Change>
sys::Outcome EchoAndList(Echo echo, const std::string& shown,
                         std::string* lines, const ChangeLine& line,
                         Change&& change) {
  if (echo) {
    if (lines) HandChangeLines(*lines);
    echo(shown);
  }
  const sys::Outcome outcome = change();
  if (lines && outcome == sys::Outcome::kCleared)
    AddChangeLine(*lines, line.Path, line.Name, line.Delimiter);
  return outcome;
}

// Counts the subfolder entry of parent, passed over, in slot, and keeps its
// path while the slot has named few.
void PassOver(const WalkFolder& parent, const sys::ListedEntry& entry,
              WalkCounts::Slot& slot);

// The rules a walk applies to every read of a listing.
struct WalkStep {
  EntryAction Action;
  bool Tree;
  bool EnterHidden;
  bool ListChanges;
  // The target's path and its parent's as the list of changes names them.
  std::string_view ListedRoot = {};
  std::string_view ListedParent = {};

  // Reads the next part of folder's listing into part; false at its end
  // (code: why), which is reported unless it is the regular one or the
  // folder vanished. partsRead: the parts read before.
  bool Read(WalkFolder& folder, std::size_t partsRead, sys::ListingPart& part,
            sys::Dword& code) const;
  // Whether the walk enters the subfolder listed so; what it is opened as
  // is checked again.
  bool Enters(const sys::ListedEntry& entry) const;
  // Acts on every entry of part, after its echo where echo is set, calling
  // enter(entry) for each subfolder to enter; counts in slot.
  template <typename Enter>
  void Act(WalkFolder& folder, const sys::ListingPart& part, Echo echo,
           WalkCounts::Slot& slot, Enter&& enter) const {
    std::uint64_t entries = 0;
    std::uint64_t cleared = 0;
    std::string listed;  // folder's path in the list, once one is listed
    for (std::size_t i = 0; i < part.Count && !RunStopping(); ++i) {
      const sys::ListedEntry& entry = part.Entries[i];
      const bool entered = Enters(entry);
      const EntryRole role = RoleOf(folder, entry);
      if (CountsAsEntry(role)) ++entries;
      if (Apply(folder, entry, {.Role = role, .Entered = entered}, echo,
                slot.Listed, listed) &&
          CountsAsCleared(role))
        ++cleared;
      // Entering and passing over take memory: the lines go first.
      if (entered) {
        HandChangeLines(slot.Listed);
        enter(entry);
      } else if (IsPassedOver(entry)) {
        HandChangeLines(slot.Listed);
        PassOver(folder, entry, slot);
      }
    }
    HandChangeLines(slot.Listed);
    WalkCounts::Slot::Add(slot.Entries, entries);
    if (cleared) WalkCounts::Slot::Add(slot.Cleared, cleared);
  }
  // The action on entry, after its echo where echo is set; true when it
  // cleared the read-only bit, which then goes to lines where a list of
  // changes is asked for. listed: folder's path as the list names it, or
  // empty until the first line needs it.
  bool Apply(WalkFolder& folder, const sys::ListedEntry& entry, Visit visit,
             Echo echo, std::string& lines, std::string& listed) const;
  // A subfolder left alone for being hidden, system or a dot folder.
  bool IsPassedOver(const sys::ListedEntry& entry) const;

  // Opens the subfolder entry of parent as a folder of the walk. Null,
  // with any report said, when it is not to be entered after all: gone,
  // no folder any more, or hidden or system as opened. Its clear waited
  // for this open, to go through its own handle; one not entered is
  // cleared here instead.
  std::unique_ptr<WalkFolder> Open(WalkFolder& parent,
                                   const sys::ListedEntry& entry,
                                   WalkCounts::Slot& slot) const;
};

// Holds the folder path names as root, the start of a walk; false, with
// the report said, when it cannot be opened or is not of the identity
// looked at.
// A target that is no folder any more (a file or a link to one took its
// name) is refused as changed, one that is gone as out of reach. parent is
// the folder that listed it then, whose "." it clears (sys::OpenFolder).
bool HoldRoot(WalkFolder& root, const std::string& path,
              const std::optional<sys::EntryId>& looked,
              const std::optional<sys::EntryId>& parent = std::nullopt);

// The report of a listing that ended with code after partsRead parts (0:
// before its first); nothing for its regular end or a folder that vanished.
void ReportListingEnd(const WalkFolder& folder, sys::Dword code,
                      std::size_t partsRead);

// folder's path, ending in the delimiter: to show, never to reach it by;
// with the target's path as root, where given.
std::string PathOf(const WalkFolder& folder, std::string_view root = {});
// The path of entry of folder, as it is shown: "." is folder's own, ".."
// its parent's.
std::string EntryPath(const WalkFolder& folder, const sys::ListedEntry& entry,
                      EntryRole role);

// The one-thread walk of the tree below root, holding at most mostHeld
// folders open at once (2 at least), root included. root stays its
// caller's, and is held again when the walk returns.
void WalkInOneThread(WalkFolder& root, const WalkStep& step, Echo echo,
                     WalkCounts::Slot& slot, std::size_t mostHeld);

// The walk of the tree below root on threads threads, without an echo;
// counts has a slot for each.
void WalkInParallel(WalkFolder& root, const WalkStep& step, unsigned threads,
                    WalkCounts& counts, std::size_t mostHeld);
