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
  bool Open = false;
  sys::Handle Handle = nullptr;
  bool Console = false;
  char Buffer[kBufferSize];
  sys::Dword Pending = 0;
  bool LineOpen = false;  // text written since the last line end
};

OutputStream out;

bool OpenOutput() {
  if (out.Open) return true;
  sys::Handle handle = sys::StandardHandle(sys::kStandardOutput);
  if (handle == sys::kInvalidHandleValue) {
    RecordOutputError(sys::GetLastError());
    return false;
  }
  sys::Dword type = sys::FileTypeOf(handle);
  if (type == sys::kFileTypeUnknown) {
    sys::Dword code = sys::GetLastError();
    sys::Close(handle);
    RecordOutputError(code);
    return false;
  }
  out.Handle = handle;
  out.Console = sys::IsConsole(handle);
  out.Open = true;
  return true;
}

// Writes the pending bytes; false when that failed.
bool WritePending() {
  if (out.Pending == 0) return true;
  sys::Dword count = out.Pending;
  out.Pending = 0;
  if (out.Console ? sys::WriteToConsole(out.Handle, {out.Buffer, count})
                  : sys::WriteBytes(out.Handle, out.Buffer, count))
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
  for (int k = 0; out.Console && k < 3 && take > 0 &&
                  (static_cast<unsigned char>(bytes[take]) & 0xC0) == 0x80;
       ++k)
    --take;
  return take;
}

}  // namespace

void AppendOutput(std::string_view bytes) {
  if (!OpenOutput()) return;  // the bytes are dropped
  while (!bytes.empty()) {
    sys::Dword take = Take(bytes, kBufferSize - out.Pending);
    std::memcpy(out.Buffer + out.Pending, bytes.data(), take);
    out.Pending += take;
    bytes.remove_prefix(take);
    if (!bytes.empty() && !WritePending()) return;  // the rest is dropped
  }
  if (out.Pending == kBufferSize) WritePending();
}

void FlushIfWriteThrough() {
  if (out.Open && out.Console) WritePending();
}

void FlushPendingOutput() {
  if (out.Open) WritePending();
}

bool OutputLineOpen() { return out.Open && out.LineOpen; }
sys::Handle OutputHandle() {
  return out.Open ? out.Handle : sys::kInvalidHandleValue;
}
void CloseOutputLine() { out.LineOpen = false; }

void AppendLineEnd() {
  AppendOutput(sys::kOutputLineEnd);
  out.LineOpen = false;
  FlushIfWriteThrough();
}

namespace {

// Writes what render(form) gives for the form of standard output; any:
// whether there is text to write at all.
template <typename Render>
void WriteRendered(Render&& render, bool any) {
  if (OpenOutput())
    AppendOutput(render(out.Console ? Form::kConsole : Form::kFile));
  if (any) out.LineOpen = true;
  FlushIfWriteThrough();
  IOCheck();
}

}  // namespace
}  // namespace console

void WriteOem(const Text& text) {
  console::WriteRendered(
      [&](console::Form form) { return console::Rendered(text, form); },
      !text.empty());
}

void WriteOem(std::string_view own, std::string_view name) {
  console::WriteRendered(
      [&](console::Form form) {
        std::string rendered;
        console::AppendOwn(own, form, rendered);
        console::AppendShown(name, form, rendered);
        return rendered;
      },
      !own.empty() || !name.empty());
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
