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

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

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
static_assert(kStdInputHandle == STD_INPUT_HANDLE);
static_assert(kStdOutputHandle == STD_OUTPUT_HANDLE);
static_assert(kStdErrorHandle == STD_ERROR_HANDLE);
static_assert(kFileTypeUnknown == FILE_TYPE_UNKNOWN);
static_assert(kFileTypeChar == FILE_TYPE_CHAR);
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

// An entry as a listing gave it: its attributes, its name as handed out and
// the name the system is given for it. When that is its alternate 8.3 name,
// longName keeps the name the listing gave, to tell the entry by.
struct ListedEntry {
  Dword attributes = 0;
  std::string name;
  std::u16string reach;
  std::u16string longName;  // empty unless reach is the alternate name
  bool ByAlternateName() const { return !longName.empty(); }
};

// How far a folder's entries have been read on its held handle, by file ID
// (see open.cpp); empty until an entry is reached by its alternate name.
struct IdScan {
  std::vector<char> buffer;
  std::size_t next = 0;  // the next entry in buffer, while filled
  bool filled = false;
  bool restart = true;  // the next read starts at the folder's top
};

// Every entry one search of a held folder listed, with the search's mask;
// whole once the search ran to its end (see find.cpp).
struct Listing {
  std::u16string mask;
  std::vector<ListedEntry> entries;
  std::size_t bytes = 0;
  bool whole = false;
};

// An open search of the walk: its folder in the caller's spelling and in the
// system's, and its current entry.
struct ListedFolder {
  Handle search = nullptr;
  Handle held = INVALID_HANDLE_VALUE;  // the folder itself, while listed
  std::string path;        // as the caller spelled it, ending in "\"
  std::u16string wide;     // its \\?\ form, ending in "\"
  ListedEntry entry;       // the current one
  Listing listing;         // kept while it is recorded, or as it is served
  std::size_t served = 0;  // entries of listing handed out
  std::unique_ptr<char> servedSearch;  // search handle when served
  IdScan ids;
};

// A path of the program as the system is given it.
struct SystemName {
  std::u16string wide;  // UTF-16, in the \\?\ form
  bool listed = false;  // built by the walk from a listing, not the user's
  // The search whose current entry wide names by its alternate name (the
  // entry itself, or the folder it is, to be listed): what that opens must
  // be this entry.
  ListedFolder* alternateOf = nullptr;
};

// The system's spelling of path (see paths.cpp); false when the path cannot
// be one, such as invalid UTF-8.
bool SystemPath(const std::string& path, SystemName& name);
// A folder's path that ends in "\" as the path of the folder's own entry:
// without that "\", unless it is a root's.
std::u16string OwnPath(const std::u16string& folder);
// The open search whose current entry path is, if path is one; "." and
// ".." are no entry of their own folder.
const ListedFolder* ListingOfEntry(const std::string& path);
ListedFolder* FindListedFolder(Handle search);
void AddListedFolder(ListedFolder folder);
void RemoveListedFolder(Handle search);

// Opens the entry name names (see open.cpp): one the walk listed as itself,
// a path the user gave as what it leads to. Through an alternate name only
// the listed entry is opened; anything else fails with
// ERROR_CANT_ACCESS_FILE.
HANDLE OpenEntry(const SystemName& name, DWORD access, DWORD share);
// Whether opened is the current entry of folder, by the file ID its held
// folder lists for it; if not, ERROR_CANT_ACCESS_FILE, or ERROR_FILE_NOT_FOUND
// when the listed entry is gone.
bool IsListedEntry(ListedFolder& folder, HANDLE opened);
// CloseHandle, leaving GetLastError as it was.
void CloseKeepingError(HANDLE handle);
// The entry's attributes and reparse tag, on its handle.
bool QueryTag(HANDLE entry, FILE_ATTRIBUTE_TAG_INFO& info);

// Opens the folder of a listing and holds it (see hold.cpp); an invalid
// handle when it cannot be opened (with the system's code), and one with
// ERROR_DIRECTORY when it is no folder, or when listed and it is a link. A
// folder still held from the search before comes with that search's
// listing.
Handle HoldFolder(const std::string& path, const SystemName& name,
                  Listing& listing);
void LetGoOfFolder(const std::string& path, Handle held, Listing listing);

}  // namespace sys
