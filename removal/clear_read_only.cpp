#include "console/console.h"
#include "platform/platform.h"
#include "removal/removal.h"
#include "removal/texts.h"
#include "removal/walk_folder.h"

sys::Outcome ClearReadOnly(WalkFolder& folder, const sys::ListedEntry& entry,
                           Visit visit) {
  // A subfolder entered waits for its own ".", and a folder cleared
  // elsewhere is not touched again.
  if (visit.Entered || visit.Role == EntryRole::kDone)
    return sys::Outcome::kAlreadyWritable;
  sys::EntryId identity;
  sys::Outcome outcome = sys::ClearReadOnlyOf(
      *folder.Held, entry, !folder.Look, folder.Look ? &identity : nullptr);
  // Only looking: an entry met before (a second hard link, a second
  // target) would be writable by now in a real run, so it is listed once.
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
  if (visit.Role == EntryRole::kTargetParent) return outcome;
  ReportFailure(kNotCleared, EntryPath(folder, entry, visit.Role), code);
  return outcome;
}

void EchoName(const std::string& name) { WriteOem(" ", name); }

sys::Outcome ClearReadOnly(const std::string& path, bool echo,
                           const std::optional<sys::EntryId>& looked,
                           const std::string& listedAs, LookedAt* look) {
  std::string lines;
  const sys::Outcome outcome = EchoAndList(
      echo ? EchoName : nullptr, path, listedAs.empty() ? nullptr : &lines,
      {listedAs}, [&] {
        sys::EntryId identity;
        const sys::Outcome cleared = sys::ClearReadOnlyOfPath(
            path, looked, !look, look ? &identity : nullptr);
        if (look && cleared == sys::Outcome::kCleared && !look->First(identity))
          return sys::Outcome::kAlreadyWritable;
        return cleared;
      });
  HandChangeLines(lines);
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
    default: break;
  }
  return outcome;
}
