// Standard handles, their type, reading and writing, the console they show
// on, and the conversion of the program's UTF-8 text into the console's OEM
// code page.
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
// CharToOemBuffA, so those bytes stay as they were; any other character is
// given in the OEM code page if that has it, else as "?". An invalid byte is
// a "?" of its own.
Dword CharToOemBuffA(const char* source, char* destination, Dword length) {
  const std::string_view text(source, length);
  std::string ansi;  // ANSI bytes not yet converted
  Dword written = 0;
  auto put = [&](std::string_view bytes) {
    for (char b : bytes)
      if (written < length) destination[written++] = b;
  };
  auto flush = [&] {
    if (ansi.empty()) return;
    ::CharToOemBuffA(ansi.data(), destination + written,
                     static_cast<DWORD>(ansi.size()));
    written += static_cast<Dword>(ansi.size());
    ansi.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    if (!NextCodePoint(text, i, c)) {
      flush();
      put("?");
    } else if (c < 0x80) {
      ansi += static_cast<char>(c);
    } else if (std::string inAnsi = InCodePage(CP_ACP, c); !inAnsi.empty()) {
      ansi += inAnsi;
    } else {
      flush();
      std::string inOem = InCodePage(CP_OEMCP, c);
      put(inOem.empty() ? "?" : inOem);
    }
  }
  flush();
  return written;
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

namespace {

// A character device (the null device is one too) that has a console mode.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetFileType(handle) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(handle, &mode);
}

}  // namespace

// A process is attached to one console at most, so any two console handles
// it holds show on that one.
bool IsSameConsole(Handle a, Handle b) { return IsConsole(a) && IsConsole(b); }

// Started from a prompt, the program shares its console with the shell;
// started by a drop or a shortcut, it has one of its own.
bool ConsoleIsOwnAlone() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace sys
