// Folder listings through FindFirstFileW. The names are the interface's;
// the calls are the wide ones. Of each entry the attributes (with the
// reparse bit only on a link) and the long name are handed out; the layer
// keeps how to reach it (paths.cpp).
//
// A walk lists each folder twice in a row, once for its entries and once
// for its subfolders. The folder stays held from one search to the next
// (hold.cpp), and the second search, of the same mask, is served from what
// the first one listed, if that fits in kMaxListingBytes: under Wine every
// listed entry costs the system calls of a query of its own.
#include <cwchar>

#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

// Above this a listing is not kept, so that memory stays flat in width (and
// small per level of depth, where the subfolder searches keep theirs).
constexpr std::size_t kMaxListingBytes = 64 * 1024;

// Characters no Win32 call takes in a name. A listing can hold them all the
// same (Wine shows a Linux name as it is); the entry's alternate 8.3 name
// reaches it then, as long as it still leads to that entry (open.cpp).
bool RefusedAsName(std::u16string_view name) {
  for (char16_t c : name)
    if (c < 32 || std::u16string_view(u"\"*/:<>?\\|").find(c) !=
                      std::u16string_view::npos)
      return true;
  return false;
}

ListedEntry Entry(const WIN32_FIND_DATAW& found) {
  auto field = [](const wchar_t* text, std::size_t size) {
    return std::u16string(reinterpret_cast<const char16_t*>(text),
                          wcsnlen(text, size));
  };
  std::u16string name = field(found.cFileName, MAX_PATH);
  std::u16string alternate = field(found.cAlternateFileName, 14);
  ListedEntry entry;
  // dwReserved0 holds the tag of a reparse point.
  entry.attributes = ProgramWord(found.dwFileAttributes, found.dwReserved0);
  entry.name = Utf16ToUtf8(name);
  if (RefusedAsName(name) && !alternate.empty()) {
    entry.reach = std::move(alternate);
    entry.longName = std::move(name);
  } else {
    entry.reach = std::move(name);
  }
  return entry;
}

void Hand(ListedEntry entry, ListedFolder& folder, FindData& data) {
  data.fileAttributes = entry.attributes;
  data.fileName = entry.name;
  folder.entry = std::move(entry);
}

// Keeps a listed entry for the next search, while the listing stays small.
void Record(ListedFolder& folder) {
  Listing& listing = folder.listing;
  if (listing.whole) return;
  const ListedEntry& entry = folder.entry;
  listing.bytes += sizeof entry + entry.name.size() +
                   2 * (entry.reach.size() + entry.longName.size());
  if (listing.bytes > kMaxListingBytes) {
    listing.entries = {};
    return;
  }
  listing.entries.push_back(entry);
}

}  // namespace

Handle FindFirstFileA(const std::string& pattern, FindData& data) {
  ListedFolder folder;
  std::u16string wide;
  std::u16string mask;
  bool named = false;
  if (std::size_t cut = pattern.rfind('\\'); cut != std::string::npos) {
    folder.path = pattern.substr(0, cut + 1);
    SystemName name;
    named = Utf8ToUtf16(std::string_view(pattern).substr(cut + 1), mask) &&
            SystemPath(folder.path, name);
    if (named) {
      if (name.wide.back() != u'\\') name.wide += u'\\';
      folder.held = HoldFolder(folder.path, name, folder.listing);
      if (folder.held == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
      folder.wide = std::move(name.wide);
    }
    wide = folder.wide + mask;
  } else {
    SystemName name;  // no folder of its own to remember
    named = SystemPath(pattern, name);
    wide = std::move(name.wide);
  }
  if (!named) {
    ::SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  Listing& listing = folder.listing;
  if (listing.whole && listing.mask == mask && !listing.entries.empty()) {
    folder.servedSearch = std::make_unique<char>();
    folder.search = folder.servedSearch.get();
    folder.served = 1;
    Hand(listing.entries.front(), folder, data);
  } else {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(Wide(wide), &found);
    if (search == INVALID_HANDLE_VALUE) {
      DWORD code = ::GetLastError();
      LetGoOfFolder(folder.path, folder.held, Listing{});
      ::SetLastError(code);
      return search;
    }
    folder.search = search;
    listing = Listing{mask, {}, 0, false};
    Hand(Entry(found), folder, data);
    Record(folder);
  }
  Handle search = folder.search;
  AddListedFolder(std::move(folder));
  return search;
}

bool FindNextFileA(Handle search, FindData& data) {
  ListedFolder* folder = FindListedFolder(search);
  if (folder && folder->servedSearch) {
    const std::vector<ListedEntry>& entries = folder->listing.entries;
    if (folder->served == entries.size()) {
      ::SetLastError(ERROR_NO_MORE_FILES);
      return false;
    }
    Hand(entries[folder->served++], *folder, data);
    return true;
  }
  WIN32_FIND_DATAW found;
  if (!::FindNextFileW(search, &found)) {
    // Only a listing read to its end stands for the folder.
    if (folder && ::GetLastError() == ERROR_NO_MORE_FILES &&
        !folder->listing.entries.empty())
      folder->listing.whole = true;
    return false;
  }
  if (folder) {
    Hand(Entry(found), *folder, data);
    Record(*folder);
  }
  return true;
}

bool FindClose(Handle search) {
  bool served = false;
  if (ListedFolder* folder = FindListedFolder(search)) {
    served = folder->servedSearch != nullptr;
    // A listing is served once: a third search reads the folder anew.
    LetGoOfFolder(folder->path, folder->held,
                  served ? Listing{} : std::move(folder->listing));
  }
  RemoveListedFolder(search);
  return served || ::FindClose(search) != FALSE;
}

}  // namespace sys
