#include "removal/walk_folder.h"

#include <string_view>
#include <vector>

#include "console/console.h"
#include "front/texts.h"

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

std::unique_ptr<WalkFolder> OpenSubfolder(WalkFolder& parent,
                                          const sys::ListedEntry& entry) {
  sys::Dword attributes = 0;
  sys::HeldFolder* held = sys::OpenSubfolder(*parent.held, entry, attributes);
  if (!held) {
    ReportNotOpened(parent, entry, sys::GetLastError());
    return nullptr;
  }
  if (attributes & (sys::kAttributeHidden | sys::kAttributeSystem)) {
    sys::CloseFolder(held);
    return nullptr;
  }
  auto child = std::make_unique<WalkFolder>();
  child->held = held;
  child->parent = &parent;
  child->name = entry.name;
  child->id = sys::IdOf(*held);
  return child;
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

bool IsToEnter(const sys::ListedEntry& entry) {
  constexpr sys::Dword kPassedOver =
      sys::kAttributeReparsePoint | sys::kAttributeHidden |
      sys::kAttributeSystem | sys::kAttributeVolumeLabel;
  return (entry.attributes & sys::kAttributeDirectory) &&
         !(entry.attributes & kPassedOver) && !entry.name.empty() &&
         entry.name[0] != '.';
}

bool MatchesMask(const std::string& mask, const std::string& name) {
  if (mask == "*" || mask == "*.*") return true;
  std::string_view view(mask);
  return Glob(view, name) ||
         (view.ends_with(".*") && Glob(view.substr(0, view.size() - 2), name));
}

void ReportListingEnd(const WalkFolder& folder, sys::Dword code,
                      std::size_t partsRead) {
  if (code == sys::kErrorNoMoreFiles || NothingThere(code)) return;
  ReportFailure(partsRead ? kFolderNotReadToEnd : kFolderNotRead,
                PathOf(folder), code);
}

void ReportNotOpened(const WalkFolder& parent, const sys::ListedEntry& entry,
                     sys::Dword code) {
  if (NothingThere(code)) return;
  std::string path = PathOf(parent) + entry.name;
  ReportFailure(kFolderNotRead, path += sys::kPathDelimiter, code);
}
