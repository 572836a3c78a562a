#include "console/console.h"
#include "front/switches.h"
#include "front/texts.h"
#include "platform/platform.h"
#include "removal/removal.h"
#include "removal/walk_folder.h"

namespace {

void Echo(const std::string& name) {
  if (!TheSwitches.Verbose) return;
  WriteOem(" " + Shown(name));
}

}  // namespace

void ClearReadOnly(WalkFolder& folder, const sys::ListedEntry& entry) {
  Echo(entry.name);
  if (entry.name == ".") folder.listsItself = true;
  // The parent of a walked folder is walked too, and clears itself through
  // its own "."; one that lists none, a root, is cleared from below, once.
  if (folder.parent && entry.name == ".." &&
      (folder.parent->listsItself ||
       folder.parent->clearedFromBelow.exchange(true)))
    return;
  if (sys::ClearReadOnlyOf(*folder.held, entry) == sys::Outcome::kFailed)
    ReportFailure(kNotCleared, PathOf(folder) + entry.name,
                  sys::GetLastError());
}

void ClearReadOnly(const std::string& path) {
  Echo(path);
  if (sys::ClearReadOnlyOfPath(path) == sys::Outcome::kFailed)
    ReportFailure(kNotCleared, path, sys::GetLastError());
}
