#include "removal/walk_folder.h"

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "removal/texts.h"

namespace {

// Nothing the walk was asked to do went undone: the folder is gone, or no
// folder of the tree any more (a file or a link took its name).
bool IsNotFoundAsFolder(sys::Dword code) {
  return sys::IsNotFound(code) || code == sys::kErrorNotAFolder;
}

}  // namespace

void ReportListingEnd(const WalkFolder& folder, sys::Dword code,
                      std::size_t partsRead) {
  if (code == sys::kErrorNoMoreFiles || IsNotFoundAsFolder(code)) return;
  ReportFailure(partsRead ? kFolderNotReadToEnd : kFolderNotRead,
                PathOf(folder), code);
}

bool HoldRoot(WalkFolder& root, const std::string& path,
              const std::optional<sys::EntryId>& looked,
              const std::optional<sys::EntryId>& parent) {
  root.Name = path;
  root.Held = sys::OpenFolder(path, parent);
  if (!root.Held) {
    // It was a folder when it was looked at: what is there now, or nothing,
    // is not what the user named, nor what was asked about.
    const sys::Dword code = sys::GetLastError();
    if (code == sys::kErrorNotAFolder)
      ReportFailureLine(kTargetChanged + Shown(path));
    else if (sys::IsNotFound(code))
      ReportFailure(kTargetUnreachable, path, code);
    else
      ReportListingEnd(root, code, 0);
    return false;
  }
  root.Id = sys::IdOf(*root.Held);
  // Renamed away after the look, with a link to elsewhere in its place:
  // what was checked, and asked about, is not what would be walked.
  if (looked != root.Id) {
    sys::CloseFolder(root.Held);
    root.Held = nullptr;
    ReportFailureLine(kTargetChanged + Shown(path));
    return false;
  }
  return true;
}

bool WalkStep::Read(WalkFolder& folder, std::size_t partsRead,
                    sys::ListingPart& part, sys::Dword& code) const {
  // A run that is to stop reads as if the listing had ended.
  if (RunStopping()) {
    code = sys::kErrorNoMoreFiles;
    return false;
  }
  if (sys::ReadListing(*folder.Held, part)) return true;
  code = sys::GetLastError();
  ReportListingEnd(folder, code, partsRead);
  return false;
}

namespace {

// A subfolder that a tree walk may enter, as far as its listing tells. A
// link listed as one is not opened, which saves the open and keeps it out
// of the folders passed over; one swapped in after the listing is refused by
// OpenSubfolder, which never follows a link.
bool IsSubfolder(const sys::ListedEntry& entry) {
  return (entry.Attributes & sys::kAttributeDirectory) &&
         !(entry.Attributes &
           (sys::kAttributeReparsePoint | sys::kAttributeVolumeLabel)) &&
         !entry.Name.empty() && !IsDotName(entry.Name);
}

bool LooksHidden(const sys::ListedEntry& entry) {
  return (entry.Attributes & (sys::kAttributeHidden | sys::kAttributeSystem)) ||
         entry.Name[0] == '.';
}

}  // namespace

bool WalkStep::Enters(const sys::ListedEntry& entry) const {
  return Tree && IsSubfolder(entry) && (EnterHidden || !LooksHidden(entry));
}

bool WalkStep::IsPassedOver(const sys::ListedEntry& entry) const {
  return Tree && !EnterHidden && IsSubfolder(entry) && LooksHidden(entry);
}

std::unique_ptr<WalkFolder> WalkStep::Open(WalkFolder& parent,
                                           const sys::ListedEntry& entry,
                                           WalkCounts::Slot& slot) const {
  if (RunStopping()) return nullptr;
  sys::Dword attributes = 0;
  sys::HeldFolder* held = sys::OpenSubfolder(*parent.Held, entry, attributes);
  if (!held) {
    const sys::Dword code = sys::GetLastError();
    if (IsNotFoundAsFolder(code)) return nullptr;
    // Not entered, but still an entry of its parent, cleared from there;
    // the action reports the failed open with it, so the folder is named
    // once.
    std::string listed;
    if (Apply(parent, entry, {.Role = RoleOf(parent, entry), .Unread = code},
              nullptr, slot.Listed, listed))
      WalkCounts::Slot::Add(slot.Cleared, 1);
    HandChangeLines(slot.Listed);
    return nullptr;
  }
  auto child = std::make_unique<WalkFolder>();
  child->Held = held;
  child->Parent = &parent;
  child->Look = parent.Look;
  child->Name = entry.Name;
  if (!EnterHidden &&
      (attributes & (sys::kAttributeHidden | sys::kAttributeSystem))) {
    // Hidden as opened, though not as listed: not entered, but cleared
    // through the handle just opened, as an entered folder is.
    const sys::ListedEntry self{
        ".", entry.Attributes, entry.ReadOnlyKnown, {}, entry.Number};
    std::string listed;
    if (Apply(*child, self, {.Role = RoleOf(*child, self)}, nullptr,
              slot.Listed, listed))
      WalkCounts::Slot::Add(slot.Cleared, 1);
    HandChangeLines(slot.Listed);
    PassOver(parent, entry, slot);
    sys::CloseFolder(held);
    return nullptr;
  }
  child->Id = sys::IdOf(*held);
  return child;
}

bool WalkStep::Apply(WalkFolder& folder, const sys::ListedEntry& entry,
                     Visit visit, Echo echo, ChangeLines& lines,
                     std::string& listed) const {
  // Each line names its entry alone, read anywhere: the target's parent by
  // its own path, never as "..", and every folder with its delimiter,
  // entered or not.
  std::string parent;
  ChangeLine line;
  if (ListChanges && (visit.Role == EntryRole::kParent ||
                      visit.Role == EntryRole::kTargetParent)) {
    parent = folder.Parent ? PathOf(*folder.Parent, ListedRoot)
                           : std::string(ListedParent);
    line.Path = parent;
  } else if (ListChanges) {
    if (listed.empty()) listed = PathOf(folder, ListedRoot);
    line.Path = listed;
    if (visit.Role != EntryRole::kItself) {
      line.Name = entry.Name;
      if (entry.Attributes & sys::kAttributeDirectory)
        line.Delimiter = std::string_view(&sys::kPathDelimiter, 1);
    }
  }
  return EchoAndList(echo, entry.Name, ListChanges ? &lines : nullptr, line,
                     [&] { return Action(folder, entry, visit); }) ==
         sys::Outcome::kCleared;
}

void PassOver(const WalkFolder& parent, const sys::ListedEntry& entry,
              WalkCounts::Slot& slot) {
  WalkCounts::Slot::Add(slot.PassedOver, 1);
  if (slot.PassedOverNames.size() < WalkCounts::kNamedPassedOver)
    slot.PassedOverNames.push_back(PathOf(parent) + entry.Name +
                                   sys::kPathDelimiter);
}

bool LookedAt::First(const sys::EntryId& id) {
  Shard& shard = Shards[(id.Number ^ (id.Number >> 17) ^ id.Volume) % kShards];
  std::lock_guard lock(shard.Lock);
  return shard.Seen.insert({id.Volume, id.Number}).second;
}

WalkCounts::WalkCounts(unsigned threads)
    : SlotCount(std::max(threads, 1u)),
      SlotArray(std::make_unique<Slot[]>(SlotCount)) {}

WalkCounts::Totals WalkCounts::Sum() const {
  Totals totals;
  for (unsigned i = 0; i < SlotCount; ++i) {
    totals.Entries += SlotArray[i].Entries.load(std::memory_order_relaxed);
    totals.Cleared += SlotArray[i].Cleared.load(std::memory_order_relaxed);
    totals.PassedOver +=
        SlotArray[i].PassedOver.load(std::memory_order_relaxed);
  }
  return totals;
}

std::vector<std::string> WalkCounts::PassedOverNames() const {
  std::vector<std::string> names;
  for (unsigned i = 0; i < SlotCount; ++i)
    for (const std::string& name : SlotArray[i].PassedOverNames)
      if (names.size() < kNamedPassedOver) names.push_back(name);
  return names;
}

bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

EntryRole RoleOf(WalkFolder& folder, const sys::ListedEntry& entry) {
  if (entry.Name == ".") {
    folder.ListsItself = true;
    return EntryRole::kItself;
  }
  if (entry.Name != "..") return EntryRole::kNamed;
  if (!folder.Parent) return EntryRole::kTargetParent;
  // Two folders below a root may ask at once: only one may clear it, or
  // it would be listed twice.
  if (folder.Parent->ListsItself ||
      folder.Parent->ClearedFromBelow.exchange(true))
    return EntryRole::kDone;
  return EntryRole::kParent;
}

std::string EntryPath(const WalkFolder& folder, const sys::ListedEntry& entry,
                      EntryRole role) {
  if (role == EntryRole::kItself) return PathOf(folder);
  if (role != EntryRole::kNamed && folder.Parent) return PathOf(*folder.Parent);
  return PathOf(folder) + entry.Name;
}

std::string PathOf(const WalkFolder& folder, std::string_view root) {
  std::vector<const WalkFolder*> chain;
  for (const WalkFolder* at = &folder; at; at = at->Parent) chain.push_back(at);
  std::string path(root.empty() ? std::string_view(chain.back()->Name) : root);
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
    path += (*it)->Name;
    path += sys::kPathDelimiter;
  }
  return path;
}
