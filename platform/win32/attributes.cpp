// File attributes through the wide calls; the names are the interface's.
#include "platform/win32/win32_internal.h"

namespace sys {

Dword GetFileAttributesA(const std::string& path) {
  std::u16string wide;
  if (!SystemPath(path, wide)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  return ::GetFileAttributesW(Wide(wide));
}

// The system ignores the bits it cannot set (directory, reparse point), so
// a word read from GetFileAttributesA may be handed back as it is.
bool SetFileAttributesA(const std::string& path, Dword attributes) {
  std::u16string wide;
  if (!SystemPath(path, wide)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return ::SetFileAttributesW(Wide(wide), attributes) != FALSE;
}

}  // namespace sys
