// File attributes: the system's own calls, with the path in the ANSI code
// page as the rest of the program keeps it.
#include "platform/win32/win32_internal.h"

namespace sys {

Dword GetFileAttributesA(const std::string& path) {
  return ::GetFileAttributesA(path.c_str());
}

// The system ignores the bits it cannot set (directory, reparse point), so
// a word read from GetFileAttributesA may be handed back as it is.
bool SetFileAttributesA(const std::string& path, Dword attributes) {
  return ::SetFileAttributesA(path.c_str(), attributes) != FALSE;
}

}  // namespace sys
