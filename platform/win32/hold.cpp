// The folders of a walk are held open while they are listed, without
// FILE_SHARE_DELETE, so that no other process can rename or replace one of
// them under the walk: every path the walk builds keeps naming the folder
// it listed. A folder from a listing is opened as itself, not followed, and
// is entered only if that handle shows a folder and no link, so a link or
// junction swapped in after the listing is never walked into. The target
// the user named is followed, as the user meant it.
//
// The flat pass of a folder and its subfolder search come one after the
// other; the folder stays held from one to the next, so there is no moment
// between them in which it could be swapped.
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

// The folder a search let go of last, still held in case the next search
// is of the same folder, with what that search listed.
struct Lingering {
  std::string path;
  HANDLE handle = INVALID_HANDLE_VALUE;
  Listing listing;
};
Lingering lingering;

void CloseLingering() {
  if (lingering.handle != INVALID_HANDLE_VALUE) ::CloseHandle(lingering.handle);
  lingering = Lingering{};
}

}  // namespace

Handle HoldFolder(const std::string& path, const SystemName& name,
                  Listing& listing) {
  if (lingering.handle != INVALID_HANDLE_VALUE && lingering.path == path) {
    HANDLE held = lingering.handle;
    listing = std::move(lingering.listing);
    lingering = Lingering{};
    return held;
  }
  CloseLingering();
  // The folder as an entry, so that a file in its place is opened and
  // shown to be one. Listing access, not attributes alone: only a handle
  // with data access makes the system check its sharing against a rename.
  SystemName self = name;
  self.wide = OwnPath(name.wide);
  HANDLE held =
      OpenEntry(self, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (held == INVALID_HANDLE_VALUE) return held;
  FILE_ATTRIBUTE_TAG_INFO info;
  if (!QueryTag(held, info)) {
    CloseKeepingError(held);
    return INVALID_HANDLE_VALUE;
  }
  bool folder = info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  if (folder && name.listed) {
    // Wine opens a link as what it names, also when told not to, but shows
    // it for what it is to a query by name; asked once the folder is held,
    // so that on Windows no other process can change the answer.
    DWORD byName = ::GetFileAttributesW(Wide(self.wide));
    if (byName == INVALID_FILE_ATTRIBUTES) {
      CloseKeepingError(held);
      return INVALID_HANDLE_VALUE;
    }
    folder = !IsLink(info.FileAttributes, info.ReparseTag) &&
             !OpenedThroughLink(info.FileAttributes, byName);
  }
  if (!folder) {
    ::CloseHandle(held);
    ::SetLastError(ERROR_DIRECTORY);
    return INVALID_HANDLE_VALUE;
  }
  return held;
}

void LetGoOfFolder(const std::string& path, Handle held, Listing listing) {
  if (held == INVALID_HANDLE_VALUE) return;
  CloseLingering();
  lingering = Lingering{path, held, std::move(listing)};
}

}  // namespace sys
