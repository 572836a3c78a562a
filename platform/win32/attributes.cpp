// File attributes through the wide calls; the names are the interface's.
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

// The bits FileBasicInfo can set; the others (directory, reparse point) are
// the system's.
constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

// The entry a search has just handed out is taken at its listing's word,
// which is as fresh as a second read would be: what is written is checked
// on the handle that writes it.
Dword GetFileAttributesA(const std::string& path) {
  if (const ListedFolder* folder = ListingOfEntry(path))
    return folder->entry.attributes;
  std::u16string wide;
  if (!SystemPath(path, wide)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  return ::GetFileAttributesW(Wide(wide));
}

// Written through a handle to the entry itself, never to what a link names,
// and only while the entry is still of the kind the word was read from (a
// file, or a folder, and no link): a link, or a folder where a file was,
// swapped in since the caller read it is left alone. The word may carry bits
// the system sets itself, such as directory; those are ignored.
bool SetFileAttributesA(const std::string& path, Dword attributes) {
  std::u16string wide;
  if (!SystemPath(path, wide)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  HANDLE entry = ::CreateFileW(
      Wide(wide), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (entry == INVALID_HANDLE_VALUE) return false;
  FILE_BASIC_INFO info;
  bool done = false;
  if (::GetFileInformationByHandleEx(entry, FileBasicInfo, &info,
                                     sizeof info)) {
    if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) !=
            (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ::SetLastError(ERROR_ACCESS_DENIED);
    } else if ((info.FileAttributes & kSettable) == (attributes & kSettable)) {
      // Nothing to change, and nothing written: a write of the same word
      // still stamps the entry's change time.
      done = true;
    } else {
      FILE_BASIC_INFO change{};  // times of zero stay as they are
      // Attributes of zero would mean "unchanged" too.
      change.FileAttributes = (attributes & kSettable)
                                  ? (attributes & kSettable)
                                  : FILE_ATTRIBUTE_NORMAL;
      done = ::SetFileInformationByHandle(entry, FileBasicInfo, &change,
                                          sizeof change) != FALSE;
    }
  }
  ::CloseHandle(entry);
  return done;
}

}  // namespace sys
