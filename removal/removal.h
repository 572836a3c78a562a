// Clearing the read-only attribute of one entry, and the walks that do it for
// every entry of a folder.
//
// A walk holds the folders it works in open and reaches every entry
// relative to the folder that listed it, so that no folder on the way can
// be swapped for a link meanwhile; a path is built only to show it.
//
// Links: a link named as the target is followed to what it names, a file
// as well as a folder, since the user named it; the tree walk never
// descends into an entry that is a link or junction, so a link cannot make
// the walk loop or leave the tree, and a link entry is echoed but not
// changed, so neither is what it points to.
//
// Failures: what could not be changed or listed is reported on standard
// error, one line each, and the walk goes on. An entry or folder that
// vanished meanwhile, and what is left alone by design (links, the
// contents of hidden, system and dot folders), is no failure.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

struct WalkFolder;  // a folder a walk holds; see removal/walk_folder.h

// What an entry of a listing stands for in a walk. "." and ".." name
// folders the walk meets anyway, and each folder is to be cleared once,
// counted once and listed once; RoleOf (removal/walk_folder.h) is the one
// place that tells which of them does it.
enum class EntryRole {
  kNamed,   // the entry its name names: one of the walk's entries
  kItself,  // ".": the folder whose listing it is
  // "..": a folder whose own listing gives no "." (a drive's root), which
  // only a folder below it can clear; the first to meet it does.
  kParent,
  // "..": the target's parent. The walk clears it too, but nobody asked
  // for it: it is not counted, and a failure there is not reported.
  kTargetParent,
  // "..": a folder cleared through its own ".", or from below already.
  kDone,
};

// How a walk meets an entry it hands its action.
struct Visit {
  EntryRole Role = EntryRole::kNamed;
  // A subfolder that the walk enters next, whose change may wait for its
  // own handle.
  bool Entered = false;
  // A subfolder the walk could not open, and why (0: any other entry): the
  // action's report says so too, so that the folder is named once.
  sys::Dword Unread = 0;
};

// The per-entry action of the walks: entry, as folder's listing gave it.
using EntryAction = sys::Outcome (*)(WalkFolder& folder,
                                     const sys::ListedEntry& entry,
                                     Visit visit);

// What walks have done so far. Each thread of a walk counts in a slot of its
// own, which no other thread writes, so that counting takes no lock; a
// reader sums the slots while the walk goes on.
class WalkCounts {
 public:
  struct Totals {
    // Each entry once: the names listed but "." and "..", and the targets.
    std::uint64_t Entries = 0;
    // Of those entries; a folder is cleared through its own ".".
    std::uint64_t Cleared = 0;
    std::uint64_t PassedOver = 0;  // hidden, system and dot folders
  };
  struct alignas(64) Slot {
    std::atomic<std::uint64_t> Entries = 0;
    std::atomic<std::uint64_t> Cleared = 0;
    std::atomic<std::uint64_t> PassedOver = 0;
    // The paths of the first folders it passed over, delimiter ended: by
    // the slot's own thread, and read only once the walks have ended.
    std::vector<std::string> PassedOverNames;
    // The lines of the list of changes it has not yet handed over.
    std::string Listed;
    // By the slot's own thread only.
    static void Add(std::atomic<std::uint64_t>& count, std::uint64_t n) {
      count.store(count.load(std::memory_order_relaxed) + n,
                  std::memory_order_relaxed);
    }
  };

  explicit WalkCounts(unsigned threads);
  unsigned Slots() const { return SlotCount; }
  Slot& For(unsigned thread) { return SlotArray[thread]; }
  Totals Sum() const;
  // Of the folders passed over, once the walks have ended, the first this
  // many; the rest are told by their count alone.
  static constexpr std::size_t kNamedPassedOver = 3;
  std::vector<std::string> PassedOverNames() const;

 private:
  unsigned SlotCount;
  std::unique_ptr<Slot[]> SlotArray;
};

// What a run that only looks (L) would have cleared so far, by identity:
// an entry met again, by a second hard link, as the parent of a second
// target or in two targets, the run would find writable by then, and so
// it is listed once, as that run lists it.
class LookedAt {
 public:
  // True the first time id is met; from any thread.
  bool First(const sys::EntryId& id);

 private:
  // In shards, each under a lock of its own, so that the walk's threads
  // seldom wait for one another.
  static constexpr std::size_t kShards = 64;
  struct alignas(64) Shard {
    std::mutex Lock;
    std::set<std::pair<std::uint64_t, std::uint64_t>> Seen;
  };
  Shard Shards[kShards];
};

// How a walk goes, as its caller asks.
struct WalkOptions {
  bool EnterHidden = false;  // hidden, system and dot folders as well
  // Every name written before its change, in the listings' order: the walk
  // then runs in one thread, whatever threads says.
  bool Echo = false;
  unsigned Threads = 1;
  // Where the walk counts, with a slot for each of its threads; none: it
  // counts for nobody.
  WalkCounts* Counts = nullptr;
  // The target's identity as its caller looked at it: the walk starts
  // only on a folder of that identity, and on none where it is unknown.
  std::optional<sys::EntryId> Looked;
  // The folder that listed it then, whose "." alone is cleared with it.
  std::optional<sys::EntryId> LookedParent;
  // Each entry whose read-only bit the walk cleared goes to the list of
  // changes, by its path below ListedAs, the target's path as the list
  // names it, delimiter ended; the target's parent as ListedParent.
  bool ListChanges = false;
  std::string ListedAs;
  std::string ListedParent;
  // Where set, nothing is written: the walk tells, lists and reports what
  // it would do.
  LookedAt* Look = nullptr;
};

// path with the platform's delimiter at its end; an empty path stays empty.
std::string EnsureTrailingBackslash(const std::string& path);

// Calls action for every entry of folder, "." and ".." included where the
// platform lists them. folder ends in the delimiter.
void ForEachEntry(const std::string& folder, EntryAction action,
                  const WalkOptions& options);
// ForEachEntry on folder and on every subfolder below it that is not a
// link and, unless options.EnterHidden, not hidden, system or named with a
// leading ".".
void ForEachEntryInTree(const std::string& folder, EntryAction action,
                        const WalkOptions& options);

// Clears the entry's read-only bit, leaving every other bit as it is; a
// link is not written. A subfolder entered is left to its own ".". In a
// walk that only looks, nothing is written, and the outcome is the one
// the clear would have, its failure reported as its own.
sys::Outcome ClearReadOnly(WalkFolder& folder, const sys::ListedEntry& entry,
                           Visit visit);
// The same for a file the user named, by its whole path, if it still has
// the identity looked at; echo: its name is written first; listedAs: where
// not empty, once cleared it goes to the list by this path; look: only
// looked at, as by L.
sys::Outcome ClearReadOnly(const std::string& path, bool echo,
                           const std::optional<sys::EntryId>& looked,
                           const std::string& listedAs,
                           LookedAt* look = nullptr);

// What a list of changes holds, read back: its lines, in order, each as
// written; utf16: it is in UTF-16, and holds no lines.
struct ListLines {
  std::vector<std::string> Lines;
  bool Utf16 = false;
};
// Cuts bytes, a list of changes, into lines: a byte order mark of UTF-8 at
// its start is skipped, one of UTF-16 marks it as UTF-16. crLf: lines end
// at LF, a CR before it taken too, and a NUL marks UTF-16; else they end at
// LF, or at NUL in a list that holds one, and a CR is part of a name. A
// last line without its end is a line too.
ListLines CutList(std::string_view bytes, bool crLf);

// How an undo goes, as its caller asks.
struct UndoOptions {
  bool Echo = false;         // each line written before it is acted on
  bool Write = true;         // false: only looked at, as by L
  bool ListChanges = false;  // each entry set (or that would be) listed
  WalkCounts* Counts = nullptr;
};
// Sets the read-only bit again for every entry that the list of changes
// in the file path (standard input where empty) names; name: the list's,
// to show. A list that cannot be read, every line that is no absolute
// path, every entry gone, of another kind or a link now, and every one
// that could not be set is reported.
void UndoList(const std::string& path, const std::string& name,
              const UndoOptions& options);
