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

#include <string>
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

// An open search of the walk: its folder in the caller's spelling and in the
// system's, and how its current entry is named and reached.
struct ListedFolder {
  Handle search = nullptr;
  Handle held = INVALID_HANDLE_VALUE;  // the folder itself, while listed
  std::string path;           // as the caller spelled it, ending in "\"
  std::u16string wide;        // its \\?\ form, ending in "\"
  std::string entryName;      // the current entry as handed out
  std::u16string entryReach;  // the name the system is given for it
  Dword entryAttributes = 0;  // and its attributes as listed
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
// handle when it is no folder, or when listed and it is a link.
Handle HoldFolder(const std::string& path, const std::u16string& wide,
                  bool listed);
void LetGoOfFolder(const std::string& path, Handle held);

}  // namespace sys
