// Shared by the files of platform/win32/ only: <windows.h> as they all want
// it, and checks that the interface's numbers are the system's own.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/platform.h"

namespace sys {

// The callers pass these values straight through, so they must be the ones
// the system means.
static_assert(std::is_same_v<Handle, HANDLE>);
static_assert(sizeof(Dword) == sizeof(DWORD));
static_assert(kInvalidFileAttributes == INVALID_FILE_ATTRIBUTES);
static_assert(kAttributeReadOnly == FILE_ATTRIBUTE_READONLY);
static_assert(kAttributeHidden == FILE_ATTRIBUTE_HIDDEN);
static_assert(kAttributeSystem == FILE_ATTRIBUTE_SYSTEM);
static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(kAttributeArchive == FILE_ATTRIBUTE_ARCHIVE);
static_assert(kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(kStandardInput == STD_INPUT_HANDLE);
static_assert(kStandardOutput == STD_OUTPUT_HANDLE);
static_assert(kStandardError == STD_ERROR_HANDLE);
static_assert(kFileTypeUnknown == FILE_TYPE_UNKNOWN);
static_assert(kFileTypeCharacterDevice == FILE_TYPE_CHAR);
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// The system's wide strings are UTF-16 in char16_t.
inline const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline wchar_t* Wide(std::u16string& text) {
  return reinterpret_cast<wchar_t*>(text.data());
}

// Whether an entry of these attributes and reparse tag is a link: a reparse
// point that stands for another name (symbolic link, junction or mount
// point, LX symlink). Any other reparse point (a cloud placeholder, dedup,
// WOF, an app execution alias) is a file or folder like any other. Wine
// lists a link to a folder with tag 0, which no reparse point has.
inline bool IsLink(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         (tag == 0 || IsReparseTagNameSurrogate(tag));
}

// The word as the rest of the program reads it: the reparse bit means a
// link there.
inline DWORD ProgramWord(DWORD attributes, DWORD tag) {
  return IsLink(attributes, tag) ? attributes
                                 : attributes & ~FILE_ATTRIBUTE_REPARSE_POINT;
}

// Whether a handle opened not to follow a link still did: the query by name
// shows a reparse point, the handle none. Wine opens what a link names even
// when told not to, but shows the link to a query by name.
inline bool OpenedThroughLink(DWORD onHandle, DWORD byName) {
  return byName != INVALID_FILE_ATTRIBUTES &&
         (byName & FILE_ATTRIBUTE_REPARSE_POINT) &&
         !(onHandle & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A folder held by a walk: what the interface calls a HeldFolder. Small,
// since a walk may hold thousands; the listing's buffer is per thread
// (listing.cpp), not per folder.
struct HeldFolder {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  EntryId Id;
  // The \\?\ path of a folder the user named, without a "\" at its end
  // unless it is a root's: its ".." is that path's parent. Empty for a
  // folder opened relative to another.
  std::u16string Path;
  // The file ID of the folder it was opened from, for its ".."; 0 for a
  // folder the user named.
  std::uint64_t ParentNumber = 0;
  bool Restart = true;            // the next read starts at the listing's top
  bool Root = false;              // a drive's or share's root
  bool WritesAttributes = false;  // its handle has the right to
  // Under Wine only: the folder's name on its handle (see ReachedByName).
  std::u16string WineName;
  // Under Wine: the path Wine keeps for the folder opens it again, no name
  // on it being one Wine spells otherwise (trailing dots or spaces, a
  // character Win32 refuses).
  bool SpelledAsIs = true;
  // Of a folder the user named: the folder that listed it when it was
  // looked at, its ".." (see ClearReadOnlyOf).
  std::optional<EntryId> LookedParent;
};

// The system's spelling of a path the user gave (see paths.cpp): UTF-16 in
// the \\?\ form, without the "\" at its end unless it is a root's; false
// when the path cannot be one, such as invalid UTF-8.
bool SystemPath(const std::string& path, std::u16string& wide);
// Whether a \\?\ path is a drive's or share's root.
bool IsRootPath(std::u16string_view path);
// The folder that holds the one path names, by the path alone; a root is
// its own.
std::u16string ParentPath(const std::u16string& path);
// The folder ".." of a folder target reaches, by the path the system
// resolves the target's handle to: the one cleared as its parent.
std::u16string LookedParentPath(const std::u16string& final);
// The list's path of that folder for a target the user typed as typed
// (SystemPath), whose handle the system resolves to final (empty where it
// is not known): typed's own parent where final spells typed but for case,
// else LookedParentPath(final).
std::u16string ListedParentPath(const std::u16string& typed,
                                const std::u16string& final);

// Whether name holds a character no Win32 call takes in a name. A listing
// can hold them all the same: Wine shows a Linux name as it is.
bool RefusedAsName(std::u16string_view name);

// How OpenListed came out.
enum class Reach {
  kEntry,     // opened, and it is the entry listed
  kGone,      // gone: its name no longer listed with its ID, or no file of
              // its ID left
  kReplaced,  // another file took its name
  kLink,      // under Wine: its name led through a link, or its ID elsewhere
  kFailed,    // GetLastError tells why; ERROR_CANT_ACCESS_FILE for an entry
              // still listed that the way to it does not reach
};
// Opens entry, of folder's listing, relative to folder, as OpenRelative
// does, and takes it only as the entry listed: of the file ID listed and,
// under Wine, under its own name (ReachedByName). The entry is reached by
// its name as listed; where Win32 refuses that name, on Windows by its
// alternate 8.3 name, and under Wine, which makes its alternate names up
// (keeping a ":" or "\" in them, so that they lead nowhere), by the name
// itself where Wine takes it, else by its file ID. Where that leads to
// nothing or to another file, the entry is taken for gone only where the
// folder no longer lists it so (StillListed).
Reach OpenListed(const HeldFolder& folder, const ListedEntry& entry,
                 ACCESS_MASK access, ULONG share, ULONG options,
                 HANDLE& opened);
// What OpenListed does once entry opened as opened: takes it only as the
// entry listed, closing opened otherwise; under Wine only where, opened
// afresh through folder's path, the same name leads to it again. A check
// that fails there is the entry gone where folder no longer lists it, or
// where folder's path no longer leads to folder (it went with its folder).
Reach CheckOpened(const HeldFolder& folder, const ListedEntry& entry,
                  HANDLE& opened);
// Whether folder still lists entry's name, with the file ID it had there;
// on a handle of its own, so that the walk's reading of the held one goes
// on undisturbed. False, with the code, when that cannot be told.
bool StillListed(const HeldFolder& folder, const ListedEntry& entry,
                 bool& listed);

// Opens name relative to the folder root is a handle of, as NtCreateFile
// does, without following a link in the name's place; false with
// GetLastError set from the NT status.
bool OpenRelative(HANDLE root, std::u16string_view name, ACCESS_MASK access,
                  ULONG share, ULONG options, HANDLE& opened);
// The same by file ID, with root as the volume's hint.
bool OpenById(HANDLE root, std::uint64_t file, ACCESS_MASK access, ULONG share,
              ULONG options, HANDLE& opened);
// The file ID of an open entry, as a listing gives it.
bool FileIdOf(HANDLE entry, std::uint64_t& file);
// Whether the layer runs under Wine, which follows a link it is told not to
// and shows a link to a file as that file.
bool UnderWine();
// The name of an open entry as the system keeps it on its handle, from the
// volume's root.
bool HandleName(HANDLE entry, std::u16string& name);
// Under Wine, whether opened, just opened relative to folder, is entry
// itself and not what a link of its name leads to: Wine keeps the resolved
// path of each handle, so only a link leaves another name on it, but for a
// folder that a drive letter maps onto, named as that drive's root, which
// is taken where folder lists it as a folder and no link. Elsewhere the
// open itself took no link, and this holds without a call. False, with the
// code, when it cannot be told.
bool ReachedByName(const HeldFolder& folder, HANDLE opened,
                   const ListedEntry& entry, bool& reached);
// The \\?\ path of an open entry as the system resolves it, links and
// all (under Wine, the path Wine keeps for the handle).
bool FinalPath(HANDLE entry, std::u16string& path);
// Whether folder, a handle with list access, lists name, exactly, as a
// folder of file ID file and no link; on a handle of its own, by a query of
// the name alone. False, with the code, when that cannot be told.
bool ListsAsFolder(HANDLE folder, std::u16string_view name, std::uint64_t file,
                   bool& listed);
// The handle's attributes and identity; false, with the code, on failure.
bool Describe(HANDLE handle, DWORD& attributes, EntryId& id);
// Whether the folder of handle holds a file named desktop.ini, in any case;
// one that is there but refuses to be looked at counts.
bool HoldsDesktopIni(HANDLE folder);
// Close, leaving GetLastError as it was.
void CloseKeepingError(HANDLE handle);
// The entry's attributes and reparse tag, on its handle.
bool QueryTag(HANDLE entry, FILE_ATTRIBUTE_TAG_INFO& info);
// OpenRelative, but a link in the name's place is followed to what it
// names.
bool OpenRelativeFollowing(HANDLE root, std::u16string_view name,
                           ACCESS_MASK access, ULONG share, ULONG options,
                           HANDLE& opened);

// Whether the entry of handle is owned by the user who runs the program,
// or by the owner the user's new files get (the administrators, for an
// elevated one). False, with the code, when that cannot be told.
bool OwnedByUser(HANDLE entry);
// Whether the attributes could be written through entry, a handle that
// asked for that right where handleWrites; false with the code the write
// would meet. Under Wine, which writes through any handle where Linux lets
// its user change the mode, the entry's owner and whether its Linux file
// opens for writing tell it.
bool MayWriteAttributes(HANDLE entry, bool handleWrites);

}  // namespace sys
