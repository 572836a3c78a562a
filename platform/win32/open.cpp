// How the layer opens an entry. A listed entry is opened as itself, so that
// a link swapped in after the listing is not followed; a path the user gave
// is opened as what it leads to, as the user meant it.
//
// An entry whose long name no Win32 call takes is reached through its
// alternate 8.3 name (find.cpp). Under Wine that name is made up from the
// long one, and is no name of the folder's own: a Linux program may give a
// link exactly that name, and a look-up then finds the link. So what an
// alternate name opened is compared, by file ID, with the entry the held
// folder lists under the long name. Only such entries pay for it.
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

// Room for a few dozen entries, and for the longest name: one folder of the
// walk's path may keep it per level of depth.
constexpr std::size_t kScanBytes = 4 * 1024;

// The file ID the held folder lists for name. The walk asks in the order
// the folder lists its entries, so each look-up reads on from where the one
// before stopped, and goes back to the top only once the end has been
// reached.
bool ListedFileId(ListedFolder& folder, std::u16string_view name,
                  LARGE_INTEGER& id) {
  IdScan& scan = folder.ids;
  if (scan.buffer.empty()) scan.buffer.resize(kScanBytes);
  bool fromTop = scan.restart;
  for (;;) {
    if (!scan.filled) {
      FILE_INFO_BY_HANDLE_CLASS read = scan.restart
                                           ? FileIdBothDirectoryRestartInfo
                                           : FileIdBothDirectoryInfo;
      if (!::GetFileInformationByHandleEx(
              folder.held, read, scan.buffer.data(),
              static_cast<DWORD>(scan.buffer.size()))) {
        if (::GetLastError() != ERROR_NO_MORE_FILES) return false;
        if (fromTop) {
          ::SetLastError(ERROR_FILE_NOT_FOUND);  // the listed entry is gone
          return false;
        }
        scan.restart = fromTop = true;
        continue;
      }
      scan.restart = false;
      scan.filled = true;
      scan.next = 0;
    }
    const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(
        scan.buffer.data() + scan.next);
    if (entry->NextEntryOffset == 0)
      scan.filled = false;
    else
      scan.next += entry->NextEntryOffset;
    std::u16string_view listed(
        reinterpret_cast<const char16_t*>(entry->FileName),
        entry->FileNameLength / sizeof(char16_t));
    if (listed == name) {
      id = entry->FileId;
      return true;
    }
  }
}

}  // namespace

void CloseKeepingError(HANDLE handle) {
  DWORD code = ::GetLastError();
  ::CloseHandle(handle);
  ::SetLastError(code);
}

bool QueryTag(HANDLE entry, FILE_ATTRIBUTE_TAG_INFO& info) {
  return ::GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &info,
                                        sizeof info) != FALSE;
}

bool IsListedEntry(ListedFolder& folder, HANDLE opened) {
  BY_HANDLE_FILE_INFORMATION entry;
  BY_HANDLE_FILE_INFORMATION held;
  LARGE_INTEGER id;
  if (folder.held == INVALID_HANDLE_VALUE) {
    ::SetLastError(ERROR_CANT_ACCESS_FILE);  // nothing to tell it by
    return false;
  }
  if (!::GetFileInformationByHandle(opened, &entry) ||
      !::GetFileInformationByHandle(folder.held, &held) ||
      !ListedFileId(folder, folder.entry.longName, id))
    return false;
  const ULONGLONG index = (static_cast<ULONGLONG>(entry.nFileIndexHigh) << 32) |
                          entry.nFileIndexLow;
  // An ID of 0 or of all ones tells nothing: the volume's IDs do not fit.
  if (id.QuadPart == 0 || id.QuadPart == -1 ||
      entry.dwVolumeSerialNumber != held.dwVolumeSerialNumber ||
      index != static_cast<ULONGLONG>(id.QuadPart)) {
    ::SetLastError(ERROR_CANT_ACCESS_FILE);
    return false;
  }
  return true;
}

HANDLE OpenEntry(const SystemName& name, DWORD access, DWORD share) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (name.listed) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE entry = ::CreateFileW(Wide(name.wide), access, share, nullptr,
                               OPEN_EXISTING, flags, nullptr);
  if (entry != INVALID_HANDLE_VALUE && name.alternateOf &&
      !IsListedEntry(*name.alternateOf, entry)) {
    CloseKeepingError(entry);
    return INVALID_HANDLE_VALUE;
  }
  return entry;
}

}  // namespace sys
