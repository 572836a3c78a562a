// Standard handles on POSIX: a handle is the file descriptor itself.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

const Dword kFileTypeDisk = 1;
const Dword kFileTypePipe = 3;

int Fd(Handle handle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace

Dword CharToOemBuffA(const char* source, char* destination, Dword length) {
  std::memmove(destination, source, length);
  return length;
}

Handle GetStdHandle(Dword which) {
  int fd = which == kStdInputHandle    ? 0
           : which == kStdOutputHandle ? 1
           : which == kStdErrorHandle  ? 2
                                       : -1;
  if (fd < 0 || standardClosedAtStart[fd]) {
    errno = EBADF;
    return kInvalidHandleValue;
  }
  return reinterpret_cast<Handle>(static_cast<std::intptr_t>(fd));
}

// A terminal, /dev/null and /dev/full are character devices, as the console
// and NUL are on Windows.
Dword GetFileType(Handle file) {
  struct stat st;
  if (fstat(Fd(file), &st) != 0) return kFileTypeUnknown;
  if (S_ISCHR(st.st_mode)) return kFileTypeChar;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return kFileTypePipe;
  return kFileTypeDisk;
}

bool ReadFile(Handle file, void* buffer, Dword size, Dword& bytesRead) {
  ssize_t got;
  do got = read(Fd(file), buffer, size);
  while (got < 0 && errno == EINTR);
  bytesRead = got < 0 ? 0 : static_cast<Dword>(got);
  return got >= 0;
}

bool WriteFile(Handle file, const void* bytes, Dword count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t put = write(Fd(file), next, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    next += put;
    count -= static_cast<Dword>(put);
  }
  return true;
}

bool CloseHandle(Handle object) { return close(Fd(object)) == 0; }

bool IsSameConsole(Handle a, Handle b) {
  struct stat first, second;
  return a != kInvalidHandleValue && b != kInvalidHandleValue &&
         isatty(Fd(a)) && isatty(Fd(b)) && fstat(Fd(a), &first) == 0 &&
         fstat(Fd(b), &second) == 0 && first.st_rdev == second.st_rdev;
}

// A terminal outlives the program that ran in it.
bool ConsoleIsOwnAlone() { return false; }

}  // namespace sys
