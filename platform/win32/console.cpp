// Standard handles, their type, reading and writing, the console they show
// on, and the conversion of the program's UTF-8 text: into the OEM code page
// for files and pipes, into UTF-16 for a console.
#include <iterator>

#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

// A character in code page cp, or nothing when cp has no such character:
// no best fit, so that no look-alike (such as "\" for U+FF3C) stands in.
std::string InCodePage(UINT cp, char32_t c) {
  wchar_t wide[2];
  int units = 1;
  if (c < 0x10000) {
    wide[0] = static_cast<wchar_t>(c);
  } else {
    wide[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    wide[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    units = 2;
  }
  char bytes[8];
  BOOL usedDefault = FALSE;
  int length =
      ::WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, wide, units, bytes,
                            sizeof bytes, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return "";
  return std::string(bytes, static_cast<std::size_t>(length));
}

}  // namespace

// A character of the ANSI code page takes the way it always took, through
// EncodeForFile, so those bytes stay as they were; any other character is
// given in the OEM code page if that has it, else as "?".
void AppendEncodedForFile(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (std::string ansi = InCodePage(CP_ACP, c); !ansi.empty()) {
    char oem[8];
    ::CharToOemBuffA(ansi.data(), oem, static_cast<DWORD>(ansi.size()));
    out.append(oem, ansi.size());
  } else {
    std::string inOem = InCodePage(CP_OEMCP, c);
    out += inOem.empty() ? "?" : inOem;
  }
}

// An invalid byte is a "?" of its own.
Dword EncodeForFile(const char* source, char* destination, Dword length) {
  const std::string_view text(source, length);
  std::string converted;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    if (NextCodePoint(text, i, c))
      AppendEncodedForFile(c, converted);
    else
      converted += '?';
  }
  const Dword written =
      converted.size() < length ? static_cast<Dword>(converted.size()) : length;
  converted.copy(destination, written);
  return written;
}

Handle StandardHandle(Dword which) { return ::GetStdHandle(which); }

Dword FileTypeOf(Handle file) { return ::GetFileType(file); }

bool ReadBytes(Handle file, void* buffer, Dword size, Dword& bytesRead) {
  DWORD got = 0;
  BOOL ok = ::ReadFile(file, buffer, size, &got, nullptr);
  bytesRead = got;
  return ok != FALSE;
}

// A pipe may take fewer bytes than offered; the rest follows in further
// calls, so the caller sees one write that either did it all or failed.
bool WriteBytes(Handle file, const void* bytes, Dword count) {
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

bool Close(Handle object) { return ::CloseHandle(object) != FALSE; }

// A character device (the null device is one too) that has a console mode.
bool IsConsole(Handle file) {
  DWORD mode = 0;
  return ::GetFileType(file) == FILE_TYPE_CHAR && ::GetConsoleMode(file, &mode);
}

// The console shows characters, so it is given them: the bytes of a code
// page would lose every one that page lacks. The text is converted in a
// buffer on the stack where it fits, so that a run out of memory can still
// report it.
bool WriteToConsole(Handle console, std::string_view text) {
  char16_t small[512];
  std::u16string large;
  char16_t* wide = small;
  if (text.size() > std::size(small)) {
    large.resize(text.size());
    wide = large.data();
  }
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    if (!NextCodePoint(text, i, c)) c = U'?';
    if (c < 0x10000) {
      wide[units++] = static_cast<char16_t>(c);
    } else {
      wide[units++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      wide[units++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  const wchar_t* next = reinterpret_cast<const wchar_t*>(wide);
  while (units > 0) {
    DWORD put = 0;
    if (!::WriteConsoleW(console, next, static_cast<DWORD>(units), &put,
                         nullptr))
      return false;
    if (put == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    next += put;
    units -= put;
  }
  return true;
}

// A process is attached to one console at most, so any two console handles
// it holds show on that one.
bool IsSameConsole(Handle a, Handle b) { return IsConsole(a) && IsConsole(b); }

// Started from a prompt, the program shares its console with the shell;
// started by a drop or a shortcut, it has one of its own.
bool ConsoleIsOwnAlone() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

bool TakesWrites(Handle file) {
  if (file == nullptr || file == INVALID_HANDLE_VALUE) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD mode = 0;
  if (::GetConsoleMode(file, &mode)) return true;
  PUBLIC_OBJECT_BASIC_INFORMATION basic{};
  const NTSTATUS status = ::NtQueryObject(file, ObjectBasicInformation, &basic,
                                          sizeof basic, nullptr);
  if (status < 0) {
    ::SetLastError(::RtlNtStatusToDosError(status));
    return false;
  }
  if (!(basic.GrantedAccess & (FILE_WRITE_DATA | FILE_APPEND_DATA))) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Wine gives every standard handle those rights, also one that stands
  // for a closed descriptor or one open only for reading; a write of no
  // bytes tells, and does nothing to a file or a device. A pipe would pass
  // it on to its reader, as a message of no bytes.
  if (::GetFileType(file) == FILE_TYPE_PIPE) return true;
  DWORD written = 0;
  return ::WriteFile(file, "", 0, &written, nullptr) != FALSE;
}

}  // namespace sys
