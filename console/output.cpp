// The output stream: a 128-byte buffer in front of standard output, written
// through after every operation only when standard output is a console, so
// that a file, a pipe or another device gets whole blocks. A console gets
// the characters of the text, anything else the bytes of the OEM code page.
#include <cstring>

#include "console/console.h"
#include "console/console_internal.h"

namespace console {
namespace {

struct OutputStream {
  sys::Dword which = sys::kStdOutputHandle;  // standard error with a list
  bool open = false;
  sys::Handle handle = nullptr;
  bool console = false;
  char buffer[kBufferSize];
  sys::Dword pending = 0;
  bool lineOpen = false;  // text written since the last line end
};

OutputStream out;

bool OpenOutput() {
  if (out.open) return true;
  sys::Handle handle = sys::GetStdHandle(out.which);
  if (handle == sys::kInvalidHandleValue) {
    RecordOutputError(sys::GetLastError());
    return false;
  }
  sys::Dword type = sys::GetFileType(handle);
  if (type == sys::kFileTypeUnknown) {
    sys::Dword code = sys::GetLastError();
    sys::CloseHandle(handle);
    RecordOutputError(code);
    return false;
  }
  sys::Dword mode = 0;
  out.handle = handle;
  out.console = sys::GetConsoleMode(handle, mode);
  out.open = true;
  return true;
}

// Writes the pending bytes; false when that failed.
bool WritePending() {
  if (out.pending == 0) return true;
  sys::Dword count = out.pending;
  out.pending = 0;
  if (out.console ? sys::WriteConsoleW(out.handle, {out.buffer, count})
                  : sys::WriteFile(out.handle, out.buffer, count))
    return true;
  RecordOutputError(sys::GetLastError());
  return false;
}

// How much of bytes goes into room: all of it that fits, but for a console
// never part of a character, which it would show as a broken one.
sys::Dword Take(std::string_view bytes, sys::Dword room) {
  if (bytes.size() <= room) return static_cast<sys::Dword>(bytes.size());
  sys::Dword take = room;
  // A character has three bytes after its first at most.
  for (int k = 0; out.console && k < 3 && take > 0 &&
                  (static_cast<unsigned char>(bytes[take]) & 0xC0) == 0x80;
       ++k)
    --take;
  return take;
}

}  // namespace

void AppendOutput(std::string_view bytes) {
  if (!OpenOutput()) return;  // the bytes are dropped
  while (!bytes.empty()) {
    sys::Dword take = Take(bytes, kBufferSize - out.pending);
    std::memcpy(out.buffer + out.pending, bytes.data(), take);
    out.pending += take;
    bytes.remove_prefix(take);
    if (!bytes.empty() && !WritePending()) return;  // the rest is dropped
  }
  if (out.pending == kBufferSize) WritePending();
}

void FlushIfWriteThrough() {
  if (out.open && out.console) WritePending();
}

void FlushPendingOutput() {
  if (out.open) WritePending();
}

void DialogueToStandardError() {
  if (!out.open) out.which = sys::kStdErrorHandle;
}

std::string_view EndOpenLine(sys::Handle other) {
  if (!out.open || !out.lineOpen || !sys::IsSameConsole(out.handle, other))
    return {};
  out.lineOpen = false;
  return sys::kOutputLineEnd;
}

void CloseOutputLine() { out.lineOpen = false; }

void AppendLineEnd() {
  AppendOutput(sys::kOutputLineEnd);
  out.lineOpen = false;
  FlushIfWriteThrough();
}

}  // namespace console

void WriteOem(const Text& text) {
  if (console::OpenOutput())
    console::AppendOutput(console::Rendered(text, console::out.console
                                                      ? console::Form::kConsole
                                                      : console::Form::kFile));
  if (!text.empty()) console::out.lineOpen = true;
  console::FlushIfWriteThrough();
  IOCheck();
}

void WriteOemLine(const Text& text) {
  WriteOem(text);
  console::AppendLineEnd();
  IOCheck();
}

void NewLineWriteOem(const Text& text) {
  console::AppendLineEnd();
  IOCheck();
  WriteOem(text);
}
