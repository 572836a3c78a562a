// Folder listings through FindFirstFileW. The names are the interface's;
// the calls are the wide ones. Of each entry the attributes and the long
// name are handed out; the layer keeps how to reach it (paths.cpp).
#include <cwchar>

#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

// Characters no Win32 call takes in a name. A listing can hold them all the
// same (Wine shows a Linux name as it is); the entry's alternate 8.3 name
// reaches it then.
bool RefusedAsName(std::u16string_view name) {
  for (char16_t c : name)
    if (c < 32 || std::u16string_view(u"\"*/:<>?\\|").find(c) !=
                      std::u16string_view::npos)
      return true;
  return false;
}

void Keep(const WIN32_FIND_DATAW& found, ListedFolder& folder, FindData& data) {
  auto field = [](const wchar_t* text, std::size_t size) {
    return std::u16string(reinterpret_cast<const char16_t*>(text),
                          wcsnlen(text, size));
  };
  std::u16string name = field(found.cFileName, MAX_PATH);
  std::u16string alternate = field(found.cAlternateFileName, 14);
  data.fileAttributes = found.dwFileAttributes;
  data.fileName = Utf16ToUtf8(name);
  folder.entryAttributes = data.fileAttributes;
  folder.entryName = data.fileName;
  folder.entryReach = RefusedAsName(name) && !alternate.empty()
                          ? std::move(alternate)
                          : std::move(name);
}

}  // namespace

Handle FindFirstFileA(const std::string& pattern, FindData& data) {
  ListedFolder folder;
  std::u16string wide;
  bool named = false;
  if (std::size_t cut = pattern.rfind('\\'); cut != std::string::npos) {
    folder.path = pattern.substr(0, cut + 1);
    std::u16string mask;
    bool listed = false;
    named = Utf8ToUtf16(std::string_view(pattern).substr(cut + 1), mask) &&
            SystemPath(folder.path, folder.wide, &listed);
    if (named && folder.wide.back() != u'\\') folder.wide += u'\\';
    if (named) {
      folder.held = HoldFolder(folder.path, folder.wide, listed);
      if (folder.held == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    }
    wide = folder.wide + mask;
  } else {
    named = SystemPath(pattern, wide);  // no folder of its own to remember
  }
  if (!named) {
    ::SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(Wide(wide), &found);
  if (search == INVALID_HANDLE_VALUE) {
    LetGoOfFolder(folder.path, folder.held);
    return search;
  }
  folder.search = search;
  Keep(found, folder, data);
  AddListedFolder(std::move(folder));
  return search;
}

bool FindNextFileA(Handle search, FindData& data) {
  WIN32_FIND_DATAW found;
  if (!::FindNextFileW(search, &found)) return false;
  if (ListedFolder* folder = FindListedFolder(search))
    Keep(found, *folder, data);
  return true;
}

bool FindClose(Handle search) {
  if (ListedFolder* folder = FindListedFolder(search))
    LetGoOfFolder(folder->path, folder->held);
  RemoveListedFolder(search);
  return ::FindClose(search) != FALSE;
}

}  // namespace sys
