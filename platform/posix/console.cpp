// Standard handles on POSIX: a handle is the file descriptor itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/posix/posix_internal.h"
#include "platform/utf8_encode.h"

namespace sys {
namespace {

// The kinds platform.h gives no name to, with Windows' numbers like its 0 and 2.
const Dword kFileTypeDisk = 1;
const Dword kFileTypePipe = 3;

// Undoes the cast in StandardHandle. kInvalidHandleValue becomes -1, which system calls refuse
// with EBADF.
int Fd(Handle handle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace

// Source and destination may overlap, and exactly length bytes are written, with no terminating
// NUL added.
Dword EncodeForFile(const char* source, char* destination, Dword length) {
  std::memmove(destination, source, length);
  return length;
}

// position must be below text.size(), as the lead byte is read before any check. On failure
// codePoint keeps its old value.
bool NextCodePoint(std::string_view text, std::size_t& position,
                   char32_t& codePoint) {
  const unsigned char lead = static_cast<unsigned char>(text[position]);
  const std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0  // continuation or overlong
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
  // Keeps the lead byte's payload: five bits for length 2, four for 3, three for 4. E2 82 AC gives
  // 2, then 0x82, then 0x20AC.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  bool valid = length != 0 && text.size() - position >= length;
  for (std::size_t k = 1; valid && k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[position + k]);
    valid = (next & 0xC0) == 0x80;
    c = (c << 6) | (next & 0x3F);
  }
  // Indexed by length: a smaller value is an overlong form the lead byte alone does not show, such
  // as E0 80 80.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (!valid || c < kSmallest[length] || c > 0x10FFFF ||
      (c >= 0xD800 && c <= 0xDFFF)) {
    // Only one byte is passed, so a good character after a broken one survives: in C3 41 the next
    // call reads "A".
    ++position;
    return false;
  }
  position += length;
  codePoint = c;
  return true;
}

// Files get the program's UTF-8 as it is.
void AppendEncodedForFile(char32_t c, std::string& out) { AppendUtf8(out, c); }

Handle StandardHandle(Dword which) {
  int fd = which == kStandardInput    ? 0
           : which == kStandardOutput ? 1
           : which == kStandardError  ? 2
                                      : -1;
  // The range test comes first, as -1 must not index the array.
  if (fd < 0 || standardClosedAtStart[fd]) {
    errno = EBADF;
    return kInvalidHandleValue;
  }
  return reinterpret_cast<Handle>(static_cast<std::intptr_t>(fd));
}

// A terminal, /dev/null and /dev/full are character devices, as the console
// and NUL are on Windows; only the terminal is a console.
Dword FileTypeOf(Handle file) {
  struct stat st;
  if (fstat(Fd(file), &st) != 0) return kFileTypeUnknown;
  if (S_ISCHR(st.st_mode)) return kFileTypeCharacterDevice;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return kFileTypePipe;
  return kFileTypeDisk;
}

bool ReadBytes(Handle file, void* buffer, Dword size, Dword& bytesRead) {
  ssize_t got;
  do got = read(Fd(file), buffer, size);
  while (got < 0 && errno == EINTR);
  // A failure also gives 0 bytes, so only the return value tells it from the input's end.
  bytesRead = got < 0 ? 0 : static_cast<Dword>(got);
  return got >= 0;
}

bool WriteBytes(Handle file, const void* bytes, Dword count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t put = write(Fd(file), next, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of 0 bytes sets no errno; this gives GetLastError a code, and returning keeps the
      // loop from spinning.
      if (put == 0) errno = EIO;
      return false;
    }
    next += put;
    count -= static_cast<Dword>(put);
  }
  return true;
}

// Not repeated on EINTR: Linux has already released the descriptor, and its number may be in use
// again.
bool Close(Handle object) { return close(Fd(object)) == 0; }

bool IsConsole(Handle file) { return isatty(Fd(file)) != 0; }

// A terminal takes the program's UTF-8 as it is.
bool WriteToConsole(Handle console, std::string_view text) {
  return WriteBytes(console, text.data(), static_cast<Dword>(text.size()));
}

// st_rdev names the terminal device itself, so two separately opened descriptors on it match.
bool IsSameConsole(Handle a, Handle b) {
  struct stat first, second;
  return a != kInvalidHandleValue && b != kInvalidHandleValue &&
         isatty(Fd(a)) && isatty(Fd(b)) && fstat(Fd(a), &first) == 0 &&
         fstat(Fd(b), &second) == 0 && first.st_rdev == second.st_rdev;
}

// A terminal outlives the program that ran in it.
bool ConsoleIsOwnAlone() { return false; }

bool TakesWrites(Handle file) {
  if (file == kInvalidHandleValue) {
    errno = EBADF;
    return false;
  }
  const int flags = fcntl(Fd(file), F_GETFL);
  if (flags == -1) return false;
  // What write refuses a descriptor open only for reading with.
  if ((flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return false;
  }
  return true;
}

}  // namespace sys
