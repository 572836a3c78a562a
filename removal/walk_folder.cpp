#include "removal/walk_folder.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "removal/texts.h"

namespace {

// Nothing the walk was asked to do went undone: the folder is gone, or no
// folder of the tree any more (a file or a link took its name).
bool NothingThere(sys::Dword code) {
  return code == sys::kErrorFileNotFound || code == sys::kErrorPathNotFound ||
         code == sys::kErrorDirectory;
}

bool Glob(std::string_view mask, std::string_view name) {
  // The last "*" seen, to go back to when the rest fails to match.
  std::size_t star = std::string_view::npos;
  std::size_t starName = 0;
  std::size_t m = 0;
  std::size_t n = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      starName = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

void ReportListingEnd(const WalkFolder& folder, sys::Dword code,
                      std::size_t partsRead) {
  if (code == sys::kErrorNoMoreFiles || NothingThere(code)) return;
  ReportFailure(partsRead ? kFolderNotReadToEnd : kFolderNotRead,
                PathOf(folder), code);
}

bool HoldRoot(WalkFolder& root, const std::string& path) {
  root.name = path;
  root.held = sys::OpenFolder(path);
  if (!root.held) {
    ReportListingEnd(root, sys::GetLastError(), 0);
    return false;
  }
  root.id = sys::IdOf(*root.held);
  return true;
}

bool WalkStep::Read(WalkFolder& folder, std::size_t partsRead,
                    sys::ListingPart& part, sys::Dword& code) const {
  if (sys::ReadListing(*folder.held, part)) return true;
  code = sys::GetLastError();
  ReportListingEnd(folder, code, partsRead);
  return false;
}

namespace {

// A subfolder that a tree walk may enter, as far as its listing tells.
bool IsSubfolder(const sys::ListedEntry& entry) {
  return (entry.attributes & sys::kAttributeDirectory) &&
         !(entry.attributes &
           (sys::kAttributeReparsePoint | sys::kAttributeVolumeLabel)) &&
         !entry.name.empty() && entry.name != "." && entry.name != "..";
}

bool LooksHidden(const sys::ListedEntry& entry) {
  return (entry.attributes & (sys::kAttributeHidden | sys::kAttributeSystem)) ||
         entry.name[0] == '.';
}

}  // namespace

bool WalkStep::Enters(const sys::ListedEntry& entry) const {
  return tree && IsSubfolder(entry) && (enterHidden || !LooksHidden(entry));
}

bool WalkStep::IsPassedOver(const sys::ListedEntry& entry) const {
  return tree && !enterHidden && IsSubfolder(entry) && LooksHidden(entry);
}

bool WalkStep::MatchesMask(const std::string& name) const {
  if (mask == "*" || mask == "*.*") return true;
  std::string_view view(mask);
  return Glob(view, name) ||
         (view.ends_with(".*") && Glob(view.substr(0, view.size() - 2), name));
}

std::unique_ptr<WalkFolder> WalkStep::Open(WalkFolder& parent,
                                           const sys::ListedEntry& entry,
                                           WalkCounts::Slot& slot) const {
  const bool acted = MatchesMask(entry.name);
  sys::Dword attributes = 0;
  sys::HeldFolder* held = sys::OpenSubfolder(*parent.held, entry, attributes);
  if (!held) {
    const sys::Dword code = sys::GetLastError();
    if (NothingThere(code)) return nullptr;
    std::string path = PathOf(parent) + entry.name;
    ReportFailure(kFolderNotRead, path += sys::kPathDelimiter, code);
    // It is still an entry of its parent.
    if (acted && Apply(parent, entry, false))
      WalkCounts::Slot::Add(slot.cleared, 1);
    return nullptr;
  }
  auto child = std::make_unique<WalkFolder>();
  child->held = held;
  child->parent = &parent;
  child->name = entry.name;
  if (!enterHidden &&
      (attributes & (sys::kAttributeHidden | sys::kAttributeSystem))) {
    // Passed over, but cleared as every entry is: through its own handle.
    if (acted) {
      const sys::ListedEntry self{
          ".", entry.attributes, entry.readOnlyKnown, {}, entry.file};
      if (Apply(*child, self, false)) WalkCounts::Slot::Add(slot.cleared, 1);
    }
    PassOver(parent, entry, slot);
    sys::CloseFolder(held);
    return nullptr;
  }
  child->id = sys::IdOf(*held);
  return child;
}

bool WalkStep::Apply(WalkFolder& folder, const sys::ListedEntry& entry,
                     bool entered) const {
  if (action(folder, entry, entered) != sys::Outcome::kCleared) return false;
  if (listChanges) ListChange(EntryPath(folder, entry));
  return true;
}

void PassOver(const WalkFolder& parent, const sys::ListedEntry& entry,
              WalkCounts::Slot& slot) {
  WalkCounts::Slot::Add(slot.passedOver, 1);
  if (slot.passedOverNames.size() < WalkCounts::kNamedPassedOver)
    slot.passedOverNames.push_back(PathOf(parent) + entry.name +
                                   sys::kPathDelimiter);
}

WalkCounts::WalkCounts(unsigned threads)
    : slots_count_(std::max(threads, 1u)),
      slots_(std::make_unique<Slot[]>(slots_count_)) {}

WalkCounts::Totals WalkCounts::Sum() const {
  Totals totals;
  for (unsigned i = 0; i < slots_count_; ++i) {
    totals.entries += slots_[i].entries.load(std::memory_order_relaxed);
    totals.cleared += slots_[i].cleared.load(std::memory_order_relaxed);
    totals.passedOver += slots_[i].passedOver.load(std::memory_order_relaxed);
  }
  return totals;
}

std::vector<std::string> WalkCounts::PassedOverNames() const {
  std::vector<std::string> names;
  if (Sum().passedOver > kNamedPassedOver) return names;
  for (unsigned i = 0; i < slots_count_; ++i)
    names.insert(names.end(), slots_[i].passedOverNames.begin(),
                 slots_[i].passedOverNames.end());
  return names;
}

std::string EntryPath(const WalkFolder& folder, const sys::ListedEntry& entry) {
  if (entry.name == ".") return PathOf(folder);
  if (entry.name == ".." && folder.parent) return PathOf(*folder.parent);
  return PathOf(folder) + entry.name;
}

std::string PathOf(const WalkFolder& folder) {
  std::vector<const WalkFolder*> chain;
  for (const WalkFolder* at = &folder; at; at = at->parent) chain.push_back(at);
  std::string path = chain.back()->name;
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
    path += (*it)->name;
    path += sys::kPathDelimiter;
  }
  return path;
}
