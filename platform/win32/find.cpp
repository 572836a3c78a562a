// Folder listings: the system's search handle is handed out as it is, and of
// each entry only the attributes and the long name are kept.
#include <cstring>

#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

void Keep(const WIN32_FIND_DATAA& found, FindData& data) {
  data.fileAttributes = found.dwFileAttributes;
  // The name ends at its zero; a full buffer without one is cut at its end.
  data.fileName.assign(found.cFileName,
                       strnlen(found.cFileName, sizeof found.cFileName));
}

}  // namespace

Handle FindFirstFileA(const std::string& pattern, FindData& data) {
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) Keep(found, data);
  return search;
}

bool FindNextFileA(Handle search, FindData& data) {
  WIN32_FIND_DATAA found;
  if (!::FindNextFileA(search, &found)) return false;
  Keep(found, data);
  return true;
}

bool FindClose(Handle search) { return ::FindClose(search) != FALSE; }

}  // namespace sys
