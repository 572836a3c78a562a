// The system's spelling of the program's paths: UTF-16 in the \\?\ form, so
// that no length limit below the system's applies and no name is mapped
// onto another (trailing dots and spaces, device names such as CON).
//
// Only a path the user gave goes through GetFullPathNameW, which resolves it
// as the system always has. Everything the walk appends to a folder it is
// listing is taken verbatim; under \\?\ the system no longer resolves "."
// and "..", so this file does, as the system would. To tell the two apart,
// each open search remembers its folder in both spellings, and its current
// entry's name as listed: a path that begins with the folder of an open
// search was built by the walk from that listing.
#include <vector>

#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

constexpr std::u16string_view kVerbatim = u"\\\\?\\";
constexpr std::u16string_view kVerbatimUnc = u"\\\\?\\UNC\\";

std::vector<ListedFolder> listedFolders;

// The part of a \\?\ path that ".." never leaves: "\\?\C:\" or
// "\\?\UNC\server\share\".
std::size_t RootLength(std::u16string_view path) {
  std::size_t skip = 0;
  std::size_t from = 0;
  if (path.starts_with(kVerbatimUnc)) {
    from = kVerbatimUnc.size();
    skip = 2;
  } else if (path.starts_with(kVerbatim)) {
    from = kVerbatim.size();
    skip = 1;
  } else {
    return 0;
  }
  for (; skip > 0; --skip) {
    std::size_t end = path.find(u'\\', from);
    if (end == std::u16string_view::npos) return path.size();
    from = end + 1;
  }
  return from;
}

// A path the user gave, made absolute by the system's own rules.
bool UserPath(const std::string& path, std::u16string& wide) {
  std::u16string given;
  if (!Utf8ToUtf16(path, given) || given.empty()) return false;
  if (given.starts_with(kVerbatim)) {  // already verbatim: taken as it is
    wide = std::move(given);
    return true;
  }
  std::u16string full(given.size() + MAX_PATH, u'\0');
  for (;;) {
    DWORD length = ::GetFullPathNameW(
        Wide(given), static_cast<DWORD>(full.size()), Wide(full), nullptr);
    if (length == 0) return false;
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the size it needs, its zero included
  }
  if (full.size() >= 3 && full[1] == u':' && full[2] == u'\\')
    wide = std::u16string(kVerbatim) + full;
  else if (full.starts_with(u"\\\\") && !full.starts_with(u"\\\\.\\"))
    wide = std::u16string(kVerbatimUnc) + full.substr(2);
  else
    wide = std::move(full);  // a device path: the system's business
  return true;
}

// Appends the walk's names to folder, which ends in "\": "." stays in the
// folder, ".." goes to its parent, every other name is taken verbatim.
bool AppendNames(std::u16string& wide, std::string_view rest) {
  const std::size_t root = RootLength(wide);
  const bool folderPath = rest.empty() || rest.back() == '\\';
  while (!rest.empty()) {
    std::size_t cut = rest.find('\\');
    std::string_view name = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? "" : rest.substr(cut + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (wide.size() > root) {
        wide.pop_back();
        wide.resize(wide.rfind(u'\\') + 1);
      }
      continue;
    }
    std::u16string part;
    if (!Utf8ToUtf16(name, part)) return false;
    wide += part;
    wide += u'\\';
  }
  // A folder's own path keeps no "\" at its end, except a root's.
  if (!folderPath && wide.size() > root && wide.back() == u'\\')
    wide.pop_back();
  return true;
}

}  // namespace

bool SystemPath(const std::string& path, SystemName& system) {
  system = SystemName{};
  for (auto it = listedFolders.rbegin(); it != listedFolders.rend(); ++it) {
    ListedFolder& folder = *it;
    if (folder.path.empty() || !path.starts_with(folder.path)) continue;
    std::string_view rest = std::string_view(path).substr(folder.path.size());
    system.listed = true;
    system.wide = folder.wide;
    const ListedEntry& entry = folder.entry;
    const std::string& name = entry.name;
    // The current entry is reached by the name the listing gave, whatever
    // its UTF-8 spelling looks like.
    if (!name.empty() && name != "." && name != ".." &&
        rest.starts_with(name) &&
        (rest.size() == name.size() || rest[name.size()] == '\\')) {
      system.wide += entry.reach;
      rest.remove_prefix(name.size());
      if (entry.ByAlternateName() && (rest.empty() || rest == "\\"))
        system.alternateOf = &folder;
      if (rest.empty()) return true;
      system.wide += u'\\';
      rest.remove_prefix(1);
    }
    return AppendNames(system.wide, rest);
  }
  return UserPath(path, system.wide);
}

std::u16string OwnPath(const std::u16string& folder) {
  if (folder.size() <= RootLength(folder) || !folder.ends_with(u'\\'))
    return folder;
  return folder.substr(0, folder.size() - 1);
}

const ListedFolder* ListingOfEntry(const std::string& path) {
  for (auto it = listedFolders.rbegin(); it != listedFolders.rend(); ++it) {
    const ListedFolder& folder = *it;
    if (folder.path.empty() || !path.starts_with(folder.path)) continue;
    const std::string& name = folder.entry.name;
    bool current = name != "." && name != ".." &&
                   path.size() == folder.path.size() + name.size() &&
                   path.ends_with(name);
    return current ? &folder : nullptr;  // the folder SystemPath would take
  }
  return nullptr;
}

ListedFolder* FindListedFolder(Handle search) {
  for (ListedFolder& folder : listedFolders)
    if (folder.search == search) return &folder;
  return nullptr;
}

void AddListedFolder(ListedFolder folder) {
  listedFolders.push_back(std::move(folder));
}

void RemoveListedFolder(Handle search) {
  std::erase_if(listedFolders, [&](const ListedFolder& folder) {
    return folder.search == search;
  });
}

}  // namespace sys
