// The read-only bit: read and cleared on a handle of the entry itself, so
// that what is checked is what is written, and written as the entry's
// attributes are at that moment, so that no bit someone else set since the
// listing is undone.
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What a handle that clears the bit asks for: to read the attributes and to
// write them. Wine writes them through any handle of the entry, but opens
// the Linux file for writing when asked for the right to, which a read-only
// file refuses to everyone but root: there the handle asks to read alone,
// as Wine's own SetFileAttributesW does.
ACCESS_MASK ClearAccess() {
  constexpr ACCESS_MASK kRead = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  return UnderWine() ? kRead : kRead | FILE_WRITE_ATTRIBUTES;
}

// Writes attributes less read-only, where read-only is set in them. The
// bits the system keeps itself (directory, reparse point) are left out of
// the write; every other one goes back as it was, so that nothing else
// changes. Nothing is written where there is nothing to change: a write of
// the same attributes would still stamp the entry's change time.
// write false: nothing is written, and the outcome is the write's, as far
// as entry, a handle that asked for the right to write attributes where
// handleWrites, tells it.
Outcome ClearIn(HANDLE entry, DWORD attributes, bool write, EntryId* identity,
                bool handleWrites = true) {
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return Outcome::kAlreadyWritable;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && HoldsDesktopIni(entry))
    return Outcome::kCustomisedFolder;
  if (!write) {
    DWORD ignored;
    if (identity && !Describe(entry, ignored, *identity))
      return Outcome::kFailed;
    return MayWriteAttributes(entry, handleWrites) ? Outcome::kCleared
                                                   : Outcome::kFailed;
  }
  FILE_BASIC_INFO change{};  // times of zero stay as they are
  change.FileAttributes =
      attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY |
                     FILE_ATTRIBUTE_REPARSE_POINT);
  // Attributes of zero would mean "unchanged" too.
  if (change.FileAttributes == 0) change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (::SetFileInformationByHandle(entry, FileBasicInfo, &change,
                                   sizeof change))
    return Outcome::kCleared;
  return Outcome::kFailed;
}

bool Basic(HANDLE entry, FILE_BASIC_INFO& info) {
  return ::GetFileInformationByHandleEx(entry, FileBasicInfo, &info,
                                        sizeof info) != FALSE;
}

Outcome ClearOnHandle(HANDLE entry, bool write, EntryId* identity,
                      bool handleWrites = true) {
  FILE_BASIC_INFO info;
  if (!Basic(entry, info)) return Outcome::kFailed;
  return ClearIn(entry, info.FileAttributes, write, identity, handleWrites);
}

Outcome Failed(DWORD code) {
  ::SetLastError(code);
  return Outcome::kFailed;
}

// A path the user named, or the parent of one, followed where it is a link;
// looked, where given, is the identity it must have, and none where it is
// unknown.
Outcome ClearThroughPath(const std::u16string& wide, bool write,
                         EntryId* identity,
                         const std::optional<EntryId>* looked = nullptr) {
  // What its name shows writable needs no handle, which its owner may refuse
  // others though there is nothing to change. A link's own bits tell
  // nothing of what it leads to.
  const DWORD byName = ::GetFileAttributesW(Wide(wide));
  if (byName != INVALID_FILE_ATTRIBUTES &&
      !(byName & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return Outcome::kAlreadyWritable;
  HANDLE entry =
      ::CreateFileW(Wide(wide), ClearAccess(), kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) {
    if (!IsNotFound(::GetLastError())) return Outcome::kFailed;
    // Gone only where its name no longer finds it either.
    if (::GetFileAttributesW(Wide(wide)) == INVALID_FILE_ATTRIBUTES &&
        IsNotFound(::GetLastError()))
      return Outcome::kGone;
    return Failed(ERROR_CANT_ACCESS_FILE);
  }
  DWORD attributes;
  EntryId id;
  Outcome outcome;
  if (looked && !Describe(entry, attributes, id))
    outcome = Outcome::kFailed;
  else if (looked && *looked != id)
    outcome = Outcome::kSwapped;
  else
    outcome = ClearOnHandle(entry, write, identity);
  CloseKeepingError(entry);
  return outcome;
}

// The parent of the folder the user named: the folder that listed it when
// it was looked at, reached by the path the system resolves the held
// folder's handle to now (what a link the user named leads to), never
// followed, and cleared only where it is still that folder and lists the
// held one under that name as itself, no link of its name. Anything else
// was no target, and is left alone without a word. A root has none.
Outcome ClearLookedParent(HeldFolder& folder, bool write, EntryId* identity) {
  std::u16string path;
  if (!folder.LookedParent || !FinalPath(folder.Handle, path) ||
      IsRootPath(path))
    return Outcome::kSwapped;
  const std::u16string parent = LookedParentPath(path);
  const std::u16string leaf =
      path.substr(parent.size() + (parent.ends_with(u'\\') ? 0 : 1));
  // What its name shows writable needs no handle, which its owner may
  // refuse others though there is nothing to change.
  const DWORD byName = ::GetFileAttributesW(Wide(parent));
  if (byName != INVALID_FILE_ATTRIBUTES &&
      !(byName & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return Outcome::kAlreadyWritable;
  HANDLE handle = ::CreateFileW(
      Wide(parent), ClearAccess() | FILE_LIST_DIRECTORY, kShareAll, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Outcome::kSwapped;
  DWORD attributes;
  EntryId id;
  FILE_ATTRIBUTE_TAG_INFO tag;
  std::u16string reached;
  bool listed = false;
  // Wine follows a link all the same: then the path it keeps is another.
  const bool same =
      Describe(handle, attributes, id) && id == *folder.LookedParent &&
      QueryTag(handle, tag) && !IsLink(tag.FileAttributes, tag.ReparseTag) &&
      (!UnderWine() || (FinalPath(handle, reached) && reached == parent)) &&
      ListsAsFolder(handle, leaf, folder.Id.Number, listed) && listed;
  Outcome outcome =
      same ? ClearIn(handle, attributes, write, identity) : Outcome::kSwapped;
  CloseKeepingError(handle);
  return outcome;
}

// The folder a walked folder was opened from, by its file ID: a root,
// which lists no "." of its own to be cleared through.
Outcome ClearParent(HeldFolder& folder, bool write, EntryId* identity) {
  HANDLE handle;
  if (folder.ParentNumber == 0 ||
      !OpenById(folder.Handle, folder.ParentNumber, ClearAccess(), kShareAll,
                FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, handle))
    return IsNotFound(::GetLastError()) ? Outcome::kGone : Outcome::kFailed;
  Outcome outcome = ClearOnHandle(handle, write, identity);
  CloseKeepingError(handle);
  return outcome;
}

// The listed entry, reached relative to its held folder and checked on its
// own handle: the one listed (OpenListed), of the kind listed, no link.
Outcome ClearListed(HeldFolder& folder, const ListedEntry& entry, bool write,
                    EntryId* identity) {
  HANDLE handle;
  switch (OpenListed(folder, entry, ClearAccess(), kShareAll,
                     FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT,
                     handle)) {
    case Reach::kEntry: break;
    case Reach::kGone:
    case Reach::kReplaced: return Outcome::kGone;
    case Reach::kLink: return Outcome::kLink;
    case Reach::kFailed: return Outcome::kFailed;
  }
  Outcome outcome = Outcome::kFailed;
  FILE_BASIC_INFO info;
  if (!Basic(handle, info)) {
    outcome = Outcome::kFailed;
  } else if ((info.FileAttributes ^ entry.Attributes) &
             FILE_ATTRIBUTE_DIRECTORY) {
    outcome = Outcome::kGone;  // its ID now another's, of another kind
  } else {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    tag.FileAttributes = info.FileAttributes;
    if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        !QueryTag(handle, tag))
      outcome = Outcome::kFailed;
    else if (IsLink(tag.FileAttributes, tag.ReparseTag))
      outcome = Outcome::kGone;  // a link took the name of what was listed
    else
      outcome = ClearIn(handle, info.FileAttributes, write, identity);
  }
  CloseKeepingError(handle);
  return outcome;
}

// Asked by name; only a reparse point is opened as well, for what it leads
// to.
DWORD AttributesByName(const std::u16string& wide) {
  DWORD byName = ::GetFileAttributesW(Wide(wide));
  if (byName == INVALID_FILE_ATTRIBUTES ||
      !(byName & FILE_ATTRIBUTE_REPARSE_POINT))
    return byName;
  HANDLE entry = ::CreateFileW(Wide(wide), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                               kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  FILE_ATTRIBUTE_TAG_INFO info;
  bool known = QueryTag(entry, info);
  CloseKeepingError(entry);
  if (!known) return INVALID_FILE_ATTRIBUTES;
  return ProgramWord(info.FileAttributes, info.ReparseTag);
}

// The identity of the folder that lists the open folder entry, by the path
// the system resolves entry to; none for a root.
std::optional<EntryId> ParentOf(HANDLE entry) {
  std::u16string path;
  if (!FinalPath(entry, path) || IsRootPath(path)) return std::nullopt;
  HANDLE parent = ::CreateFileW(
      Wide(LookedParentPath(path)), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (parent == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD attributes;
  EntryId id;
  const bool known = Describe(parent, attributes, id);
  CloseKeepingError(parent);
  if (!known) return std::nullopt;
  return id;
}

}  // namespace

// Attributes and identity on one handle. Where its owner refuses even
// that, the attributes are asked by name, and the identity stays unknown.
TargetLook LookAtTarget(const std::string& path) {
  TargetLook look;
  std::u16string wide;
  if (!SystemPath(path, wide)) {
    look.Failure = ERROR_INVALID_NAME;
    return look;
  }
  HANDLE entry = ::CreateFileW(Wide(wide), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                               kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) {
    look.Attributes = AttributesByName(wide);
    if (look.Attributes == INVALID_FILE_ATTRIBUTES)
      look.Failure = ::GetLastError();
    return look;
  }
  DWORD attributes;
  EntryId id;
  FILE_ATTRIBUTE_TAG_INFO info;
  if (Describe(entry, attributes, id) && QueryTag(entry, info)) {
    look.Attributes = ProgramWord(info.FileAttributes, info.ReparseTag);
    look.Id = id;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) look.Parent = ParentOf(entry);
  } else {
    look.Failure = ::GetLastError();
  }
  CloseKeepingError(entry);
  return look;
}

Outcome ClearReadOnlyOf(HeldFolder& folder, const ListedEntry& entry,
                        bool write, EntryId* identity) {
  if (entry.Name == ".." && !folder.Path.empty())
    return ClearLookedParent(folder, write, identity);
  if (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Outcome::kLink;
  // The listing is as fresh as a query would be, and what is not read-only
  // needs no handle: under Wine each open is a round trip to its server.
  if (entry.ReadOnlyKnown && !(entry.Attributes & FILE_ATTRIBUTE_READONLY))
    return Outcome::kAlreadyWritable;
  if (entry.Name == ".")
    return ClearOnHandle(folder.Handle, write, identity,
                         folder.WritesAttributes);
  if (entry.Name == "..") return ClearParent(folder, write, identity);
  return ClearListed(folder, entry, write, identity);
}

Outcome ClearReadOnlyOfPath(const std::string& path,
                            const std::optional<EntryId>& looked, bool write,
                            EntryId* identity) {
  std::u16string wide;
  if (!SystemPath(path, wide)) return Failed(ERROR_INVALID_NAME);
  return ClearThroughPath(wide, write, identity, &looked);
}

}  // namespace sys
