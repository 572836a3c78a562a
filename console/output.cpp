// The output stream: a 128-byte buffer in front of standard output, written
// through after every operation only when standard output is a character
// device, so a file or a pipe gets whole blocks.
#include <cstring>

#include "console/console.h"
#include "console/console_internal.h"

namespace console {
namespace {

struct OutputStream {
  bool open = false;
  sys::Handle handle = nullptr;
  bool writeThrough = false;
  char buffer[kBufferSize];
  sys::Dword pending = 0;
  bool lineOpen = false;  // text written since the last line end
};

OutputStream out;

bool OpenOutput() {
  if (out.open) return true;
  sys::Handle handle = sys::GetStdHandle(sys::kStdOutputHandle);
  if (handle == sys::kInvalidHandleValue) {
    RecordIOError(sys::GetLastError());
    return false;
  }
  sys::Dword type = sys::GetFileType(handle);
  if (type == sys::kFileTypeUnknown) {
    sys::Dword code = sys::GetLastError();
    sys::CloseHandle(handle);
    RecordIOError(code);
    return false;
  }
  out.handle = handle;
  out.writeThrough = type == sys::kFileTypeChar;
  out.open = true;
  return true;
}

// Writes the pending bytes; false when that failed.
bool WritePending() {
  if (out.pending == 0) return true;
  sys::Dword count = out.pending;
  out.pending = 0;
  if (sys::WriteFile(out.handle, out.buffer, count)) return true;
  RecordIOError(sys::GetLastError());
  return false;
}

}  // namespace

void AppendOutput(std::string_view bytes) {
  if (!OpenOutput()) return;  // the bytes are dropped
  while (!bytes.empty()) {
    sys::Dword room = kBufferSize - out.pending;
    sys::Dword take =
        bytes.size() < room ? static_cast<sys::Dword>(bytes.size()) : room;
    std::memcpy(out.buffer + out.pending, bytes.data(), take);
    out.pending += take;
    bytes.remove_prefix(take);
    if (out.pending == kBufferSize && !WritePending()) return;  // rest dropped
  }
}

void FlushIfWriteThrough() {
  if (out.open && out.writeThrough) WritePending();
}

bool FlushPendingOutput() { return !out.open || WritePending(); }

bool OutputLineOpen() { return out.open && out.lineOpen; }
sys::Handle OutputHandle() {
  return out.open ? out.handle : sys::kInvalidHandleValue;
}
void CloseOutputLine() { out.lineOpen = false; }

void AppendLineEnd() {
  AppendOutput(sys::kOutputLineEnd);
  out.lineOpen = false;
  FlushIfWriteThrough();
}

}  // namespace console

void WriteOem(const std::string& text) {
  console::AppendOutput(ConvertToOem(text));
  if (!text.empty()) console::out.lineOpen = true;
  console::FlushIfWriteThrough();
  IOCheck();
}

void WriteOemLine(const std::string& text) {
  WriteOem(text);
  console::AppendLineEnd();
  IOCheck();
}

void NewLineWriteOem(const std::string& text) {
  console::AppendLineEnd();
  IOCheck();
  WriteOem(text);
}
