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

// An entry as a listing gave it: its attributes, its name as handed out and
// the name the system is given for it.
struct ListedEntry {
  Dword attributes = 0;
  std::string name;
  std::u16string reach;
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
};

// The system's spelling of path (see paths.cpp); false when the path cannot
// be one, such as invalid UTF-8. listed tells whether the walk built it
// from a listing, rather than the user giving it.
bool SystemPath(const std::string& path, std::u16string& wide,
                bool* listed = nullptr);
// The open search whose current entry path is, if path is one; "." and
// ".." are no entry of their own folder.
const ListedFolder* ListingOfEntry(const std::string& path);
ListedFolder* FindListedFolder(Handle search);
void AddListedFolder(ListedFolder folder);
void RemoveListedFolder(Handle search);

// Opens the folder of a listing and holds it (see hold.cpp); an invalid
// handle when it is no folder, or when listed and it is a link. A folder
// still held from the search before comes with that search's listing.
Handle HoldFolder(const std::string& path, const std::u16string& wide,
                  bool listed, Listing& listing);
void LetGoOfFolder(const std::string& path, Handle held, Listing listing);

}  // namespace sys
