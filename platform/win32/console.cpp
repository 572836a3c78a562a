// Standard handles, their type, reading and writing, and the ANSI to OEM
// conversion of console text.
#include "platform/win32/win32_internal.h"

namespace sys {

void CharToOemBuffA(const char* source, char* destination, Dword length) {
  ::CharToOemBuffA(source, destination, length);
}

Handle GetStdHandle(Dword which) { return ::GetStdHandle(which); }

Dword GetFileType(Handle file) { return ::GetFileType(file); }

bool ReadFile(Handle file, void* buffer, Dword size, Dword& bytesRead) {
  DWORD got = 0;
  BOOL ok = ::ReadFile(file, buffer, size, &got, nullptr);
  bytesRead = got;
  return ok != FALSE;
}

// A pipe may take fewer bytes than offered; the rest follows in further
// calls, so the caller sees one write that either did it all or failed.
bool WriteFile(Handle file, const void* bytes, Dword count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    DWORD put = 0;
    if (!::WriteFile(file, next, count, &put, nullptr)) return false;
    if (put == 0) {  // no progress and no error: do not spin on it
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    next += put;
    count -= put;
  }
  return true;
}

bool CloseHandle(Handle object) { return ::CloseHandle(object) != FALSE; }

}  // namespace sys
