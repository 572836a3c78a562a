#include "console/console.h"
#include "platform/platform.h"
#include "removal/removal.h"
#include "removal/texts.h"
#include "removal/walk_folder.h"

sys::Outcome ClearReadOnly(WalkFolder& folder, const sys::ListedEntry& entry,
                           Visit visit) {
  // Cleared through its own "." once entered: the mode read on the handle
  // the walk holds is the folder's own, and read once.
  if (visit.Entered) return sys::Outcome::kAlreadyWritable;
  const bool self = entry.Name == ".";
  const bool up = entry.Name == "..";
  if (self) folder.ListsItself = true;
  // The parent of a walked folder is walked too, and clears itself through
  // its own "."; one that lists none, a root, is cleared from below, once.
  if (folder.Parent && up &&
      (folder.Parent->ListsItself ||
       folder.Parent->ClearedFromBelow.exchange(true)))
    return sys::Outcome::kAlreadyWritable;
  sys::EntryId identity;
  sys::Outcome outcome = sys::ClearReadOnlyOf(
      *folder.Held, entry, !folder.Look, folder.Look ? &identity : nullptr);
  // The run would have cleared it already, where it was met before.
  if (folder.Look && outcome == sys::Outcome::kCleared &&
      !folder.Look->First(identity))
    outcome = sys::Outcome::kAlreadyWritable;
  const bool failed = outcome == sys::Outcome::kFailed;
  const sys::Dword code = failed ? sys::GetLastError() : 0;
  if (visit.Unread) {
    std::string path = PathOf(folder) + entry.Name;
    ReportFailure(failed ? kFolderNotReadNorCleared : kFolderNotRead,
                  path += sys::kPathDelimiter, visit.Unread);
    return outcome;
  }
  if (!failed) return outcome;
  // The target's parent is cleared as a courtesy, not because it was asked.
  if (up && !folder.Parent) return outcome;
  ReportFailure(kNotCleared, EntryPath(folder, entry), code);
  return outcome;
}

void EchoName(const std::string& name) { WriteOem(" ", name); }

sys::Outcome ClearReadOnly(const std::string& path, bool echo,
                           const std::optional<sys::EntryId>& looked,
                           const std::string& listedAs, LookedAt* look) {
  if (echo) EchoName(path);
  sys::EntryId identity;
  sys::Outcome outcome =
      sys::ClearReadOnlyOfPath(path, looked, !look, look ? &identity : nullptr);
  if (look && outcome == sys::Outcome::kCleared && !look->First(identity))
    outcome = sys::Outcome::kAlreadyWritable;
  switch (outcome) {
    case sys::Outcome::kSwapped:
      ReportFailureLine(kTargetChanged + Shown(path));
      break;
    case sys::Outcome::kGone:  // since it was looked at
      ReportFailure(kTargetUnreachable, path, sys::GetLastError());
      break;
    case sys::Outcome::kFailed: {
      const sys::Dword code = sys::GetLastError();
      ReportFailure(kNotCleared, path, code);
      break;
    }
    case sys::Outcome::kCleared:
      if (!listedAs.empty()) ListChange(listedAs);
      break;
    default: break;
  }
  return outcome;
}
