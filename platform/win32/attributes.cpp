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
// on the handle that writes it. Any other path is asked by name; only a
// reparse point is opened as well, for its tag (and, for a path the user
// gave, for what it leads to).
Dword GetFileAttributesA(const std::string& path) {
  if (const ListedFolder* folder = ListingOfEntry(path))
    return folder->entry.attributes;
  SystemName name;
  if (!SystemPath(path, name)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD byName = ::GetFileAttributesW(Wide(name.wide));
  if (byName == INVALID_FILE_ATTRIBUTES ||
      (!(byName & FILE_ATTRIBUTE_REPARSE_POINT) && !name.alternateOf))
    return byName;
  HANDLE entry =
      OpenEntry(name, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (entry == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  FILE_ATTRIBUTE_TAG_INFO info;
  bool known = QueryTag(entry, info);
  CloseKeepingError(entry);
  if (!known) return INVALID_FILE_ATTRIBUTES;
  if (name.listed && OpenedThroughLink(info.FileAttributes, byName))
    return byName;
  return ProgramWord(info.FileAttributes, info.ReparseTag);
}

// Written through a handle to the entry itself, never to what a link names,
// and only while the entry is still of the kind the word was read from (a
// file, or a folder, and no link). A path the user gave is written where it
// leads, as its word was read there. The word may carry bits the system sets
// itself, such as directory; those are ignored.
bool SetFileAttributesA(const std::string& path, Dword attributes) {
  SystemName name;
  if (!SystemPath(path, name)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  HANDLE entry = OpenEntry(
      name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (entry == INVALID_HANDLE_VALUE) return false;
  FILE_ATTRIBUTE_TAG_INFO info;
  bool done = false;
  if (QueryTag(entry, info)) {
    if (IsLink(info.FileAttributes, info.ReparseTag) ||
        (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) !=
            (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // A link or an entry of another kind took the name after the word was
      // read: the entry it was read from is gone, which is nothing to
      // report.
      ::SetLastError(ERROR_FILE_NOT_FOUND);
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
  CloseKeepingError(entry);
  return done;
}

}  // namespace sys
