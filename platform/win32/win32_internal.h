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

}  // namespace sys
