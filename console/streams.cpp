#include "console/streams.h"

#include <cstring>

namespace console {

void IOFailure::Record(sys::Dword code) {
  Code.store(code != 0 ? code : kNoErrorCode, std::memory_order_release);
}

sys::Dword IOFailure::Take() {
  // After every console step: the usual answer costs no write.
  if (Code.load(std::memory_order_acquire) == 0) return 0;
  return Code.exchange(0, std::memory_order_acq_rel);
}

bool StandardSink::Write(sys::Handle handle, bool console,
                         std::string_view bytes) {
  return console ? sys::WriteToConsole(handle, bytes)
                 : sys::WriteBytes(handle, bytes.data(),
                                   static_cast<sys::Dword>(bytes.size()));
}

bool StandardSink::Open(const Writing&) {
  if (Opened()) return true;
  sys::Handle handle = Handle();
  if (handle == sys::kInvalidHandleValue) {
    Fail(sys::GetLastError());
    return false;
  }
  if (sys::FileTypeOf(handle) == sys::kFileTypeUnknown) {
    sys::Dword code = sys::GetLastError();
    sys::Close(handle);
    Fail(code);
    return false;
  }
  Target = handle;
  Console = sys::IsConsole(handle);
  IsOpen.store(true, std::memory_order_release);
  return true;
}

std::string_view StandardSink::EndOpenLine(sys::Handle other) {
  const sys::Handle own = IsOpen.load(std::memory_order_acquire)
                              ? Target
                              : sys::kInvalidHandleValue;
  if (!LineOpen() || !sys::IsSameConsole(own, other)) return {};
  MarkLineOpen(false);
  return sys::kOutputLineEnd;
}

bool StandardSink::WritePending() {
  if (Pending == 0) return true;
  sys::Dword count = Pending;
  Pending = 0;
  if (Write(Target, Console, {Buffer, count})) return true;
  Fail(sys::GetLastError());
  return false;
}

// How much of bytes goes into room: all of it that fits, but for a console
// never part of a character, which it would show as a broken one.
sys::Dword StandardSink::Take(std::string_view bytes, sys::Dword room) const {
  if (bytes.size() <= room) return static_cast<sys::Dword>(bytes.size());
  sys::Dword take = room;
  // A character has three bytes after its first at most.
  for (int k = 0; Console && k < 3 && take > 0 &&
                  (static_cast<unsigned char>(bytes[take]) & 0xC0) == 0x80;
       ++k)
    --take;
  return take;
}

void StandardSink::Append(const Writing& writing, std::string_view bytes) {
  if (!Open(writing)) return;  // the bytes are dropped
  while (!bytes.empty()) {
    sys::Dword take = Take(bytes, kBufferSize - Pending);
    std::memcpy(Buffer + Pending, bytes.data(), take);
    Pending += take;
    bytes.remove_prefix(take);
    if (!bytes.empty() && !WritePending()) return;  // the rest dropped
  }
  if (Pending == kBufferSize) WritePending();
}

void StandardSink::FlushIfWriteThrough(const Writing&) {
  if (Opened() && Console) WritePending();
}

void StandardSink::Flush(const Writing&) {
  if (Opened()) WritePending();
}

char InputStream::Peek(IOFailure& failure) {
  if (!Opened) {
    sys::Handle handle = sys::StandardHandle(sys::kStandardInput);
    if (handle == sys::kInvalidHandleValue) {
      failure.Record(sys::GetLastError());
      return kEndOfInput;
    }
    Target = handle;
    Opened = true;
  }
  if (At == Filled) {
    sys::Dword got = 0;
    if (!sys::ReadBytes(Target, Buffer, kBufferSize, got)) {
      sys::Dword code = sys::GetLastError();
      if (code != sys::kErrorBrokenPipe) {
        failure.Record(code);
        return kEndOfInput;
      }
      got = 0;
    }
    At = 0;
    Filled = got;
    if (got == 0) {
      Buffer[0] = kEndOfInput;
      Filled = 1;
    }
  }
  return Buffer[At];
}

}  // namespace console
