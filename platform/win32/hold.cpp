// The folders of a walk are held open, without FILE_SHARE_DELETE, so that
// no other process can rename or replace one of them under the walk: every
// entry reached relative to a held folder is one it lists. A subfolder is
// opened relative to its parent as itself, never followed, and is held only
// if that handle shows a folder, no link, and the file ID its parent listed
// for it, so a link, a file or another folder swapped in after the listing
// is never walked into. The folder the user named is followed, as the user
// meant it.
#include <algorithm>
#include <bit>
#include <new>

#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

// Listing access, not attributes alone: only a handle with data access
// makes the system check its sharing against a rename. Write access to the
// attributes serves "." and is given up where the folder refuses it (no
// right to it, a write-protected medium): the walk still lists it then.
constexpr ACCESS_MASK kHeldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES |
                                    FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kHeldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ULONG kFolderOptions =
    FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT;

bool RetryWithoutWrite() {
  const DWORD code = ::GetLastError();
  return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT;
}

// writes: the handle has the right to write the attributes.
template <typename Opener>
bool OpenHeld(Opener open, HANDLE& handle, bool& writes) {
  writes = true;
  if (open(kHeldAccess, handle)) return true;
  writes = false;
  return RetryWithoutWrite() &&
         open(kHeldAccess & ~FILE_WRITE_ATTRIBUTES, handle);
}

// Whether handle, opened not to follow one, is a link all the same.
bool IsLinkHandle(HANDLE handle, DWORD attributes, bool& link) {
  link = false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  FILE_ATTRIBUTE_TAG_INFO info;
  if (!QueryTag(handle, info)) return false;
  link = IsLink(info.FileAttributes, info.ReparseTag);
  return true;
}

HeldFolder* Hold(HANDLE handle, const EntryId& id, std::u16string path = {}) {
  auto* folder = new (std::nothrow) HeldFolder;
  if (!folder) {
    ::CloseHandle(handle);
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  folder->Handle = handle;
  folder->Id = id;
  folder->Path = std::move(path);
  return folder;
}

// Under Wine, the name that ReachedByName compares the folder's entries
// with; none when Wine keeps none.
void NameForWine(HeldFolder* folder) {
  if (folder && UnderWine() && !HandleName(folder->Handle, folder->WineName))
    folder->WineName.clear();
}

HeldFolder* Refuse(HANDLE handle, DWORD code) {
  ::CloseHandle(handle);
  ::SetLastError(code);
  return nullptr;
}

}  // namespace

bool Describe(HANDLE handle, DWORD& attributes, EntryId& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  attributes = info.dwFileAttributes;
  id.Volume = info.dwVolumeSerialNumber;
  id.Number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
              info.nFileIndexLow;
  return true;
}

HeldFolder* OpenFolder(const std::string& path,
                       const std::optional<EntryId>& parent) {
  std::u16string wide;
  if (!SystemPath(path, wide)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  HANDLE handle;
  auto open = [&](ACCESS_MASK access, HANDLE& opened) {
    opened = ::CreateFileW(Wide(wide), access, kHeldShare, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return opened != INVALID_HANDLE_VALUE;
  };
  // Gone only where its name no longer finds it either. A link to nothing
  // is there, and out of reach; anything else its name finds may have been
  // out of the path's way for a moment, while another process renamed a
  // folder on it back and forth, and is tried again; a path that led
  // nowhere each time is one of nothing found. So is a folder that
  // Wine keeps no path for, since that path led nowhere the moment after
  // the open: its queries then fail with an invalid handle, and its
  // entries cannot be told from what a link leads to.
  constexpr int kAttempts = 10;
  bool writes = false;
  DWORD attributes;
  EntryId id;
  for (int attempt = 1;; ++attempt) {
    if (!OpenHeld(open, handle, writes)) {
      const DWORD code = ::GetLastError();
      const DWORD byName = ::GetFileAttributesW(Wide(wide));
      if (!IsNotFound(code) || byName == INVALID_FILE_ATTRIBUTES) {
        ::SetLastError(code);
        return nullptr;
      }
      // What the name finds is out of reach, or was not there when asked.
      if ((byName & FILE_ATTRIBUTE_REPARSE_POINT) || attempt == kAttempts) {
        ::SetLastError(byName & FILE_ATTRIBUTE_REPARSE_POINT
                           ? ERROR_CANT_ACCESS_FILE
                           : code);
        return nullptr;
      }
      continue;
    }
    std::u16string name;
    const bool described = Describe(handle, attributes, id);
    if (described && (!UnderWine() || HandleName(handle, name))) break;
    const DWORD code = ::GetLastError();
    if (!described && (!UnderWine() || code != ERROR_INVALID_HANDLE))
      return Refuse(handle, code);
    // Its path led nowhere right after each open.
    if (attempt == kAttempts) return Refuse(handle, ERROR_PATH_NOT_FOUND);
    ::CloseHandle(handle);
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Refuse(handle, ERROR_DIRECTORY);
  const bool root = IsRootPath(wide);
  HeldFolder* folder = Hold(handle, id, std::move(wide));
  if (folder) {
    folder->Root = root;
    folder->LookedParent = parent;
    folder->WritesAttributes = writes;
  }
  NameForWine(folder);
  return folder;
}

// What refuses a link is the open itself: the entry is opened as itself,
// a link as the reparse point it is, which its handle then shows. Wine
// follows a link all the same; there the name on the handle, checked by
// OpenListed, tells it. The listing's word that an entry is a link is no
// guard: it was read before anyone could swap one in.
HeldFolder* OpenSubfolder(HeldFolder& parent, const ListedEntry& entry,
                          Dword& attributes) {
  HANDLE handle;
  Reach reach = Reach::kFailed;
  auto open = [&](ACCESS_MASK access, HANDLE& opened) {
    reach =
        OpenListed(parent, entry, access, kHeldShare, kFolderOptions, opened);
    return reach == Reach::kEntry;
  };
  bool writes = false;
  if (!OpenHeld(open, handle, writes)) {
    // Gone: nothing to enter. Another file, a link, or a file in its place
    // (ERROR_DIRECTORY already): no folder of the tree.
    if (reach == Reach::kGone) ::SetLastError(ERROR_FILE_NOT_FOUND);
    if (reach == Reach::kReplaced || reach == Reach::kLink)
      ::SetLastError(ERROR_DIRECTORY);
    return nullptr;
  }
  DWORD found;
  EntryId id;
  bool link;
  if (!Describe(handle, found, id) || !IsLinkHandle(handle, found, link))
    return Refuse(handle, ::GetLastError());
  if (link || !(found & FILE_ATTRIBUTE_DIRECTORY))
    return Refuse(handle, ERROR_DIRECTORY);
  attributes = found & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                        FILE_ATTRIBUTE_READONLY);
  HeldFolder* folder = Hold(handle, id);
  if (folder) {
    folder->ParentNumber = parent.Id.Number;
    folder->WritesAttributes = writes;
    std::u16string name;
    folder->SpelledAsIs = parent.SpelledAsIs && entry.AlternateName.empty() &&
                          ListedNameToUtf16(entry.Name, name) &&
                          !RefusedAsName(name) && !name.ends_with(u'.') &&
                          !name.ends_with(u' ');
  }
  NameForWine(folder);
  return folder;
}

// The parent is opened by its file ID, with the folder's handle telling the
// volume, and taken only if it still lists the folder: a folder holds one
// name at most, so that is its parent now, not merely the one it had.
HeldFolder* OpenParent(HeldFolder& folder, const EntryId& expected) {
  HANDLE handle;
  auto open = [&](ACCESS_MASK access, HANDLE& opened) {
    return OpenById(folder.Handle, expected.Number, access, kHeldShare,
                    kFolderOptions, opened);
  };
  bool writes = false;
  if (!OpenHeld(open, handle, writes)) {
    const DWORD code = ::GetLastError();
    if (IsNotFound(code) || code == ERROR_INVALID_PARAMETER)
      ::SetLastError(kErrorFolderMoved);  // no folder of that ID there now
    return nullptr;
  }
  // Its volume is the folder's, whose handle told the system where to look.
  // (Under Wine a folder opened by ID after a Linux process moved the one
  // it was looked up from has no path, and so no volume to be asked for.)
  FILE_ATTRIBUTE_TAG_INFO info;
  EntryId id{folder.Id.Volume, 0};
  if (!QueryTag(handle, info) || !FileIdOf(handle, id.Number))
    return Refuse(handle, ::GetLastError());
  if (id != expected || IsLink(info.FileAttributes, info.ReparseTag) ||
      !(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return Refuse(handle, kErrorFolderMoved);
  HeldFolder* parent = Hold(handle, id);
  if (!parent) return nullptr;
  parent->SpelledAsIs = folder.SpelledAsIs;  // that of all above it
  parent->WritesAttributes = writes;
  NameForWine(parent);
  ListingPart part;
  bool listed = false;
  while (!listed && ReadListing(*parent, part))
    for (std::size_t i = 0; i < part.Count && !listed; ++i) {
      const ListedEntry& entry = part.Entries[i];
      listed = entry.Number == folder.Id.Number && entry.Name != "." &&
               entry.Name != "..";
    }
  const DWORD code = ::GetLastError();
  RewindListing(*parent);
  if (listed) return parent;
  CloseFolder(parent);
  ::SetLastError(code == ERROR_NO_MORE_FILES ? kErrorFolderMoved : code);
  return nullptr;
}

EntryId IdOf(const HeldFolder& folder) { return folder.Id; }

void CloseFolder(HeldFolder* folder) {
  if (!folder) return;
  CloseKeepingError(folder->Handle);
  delete folder;
}

// Handles are plentiful on Windows (millions per process), and each held
// folder spares the walk a reopen.
std::size_t FoldersToHold() { return std::size_t{1} << 16; }

// At most 4 for now: Wine serialises much of a walk in its server, so more
// threads have yet to show a gain there.
unsigned WalkThreads() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  unsigned count = 1;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system))
    count = static_cast<unsigned>(std::popcount(process));
  return std::clamp(count, 1u, 4u);
}

}  // namespace sys
