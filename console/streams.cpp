#include "console/streams.h"

#include <cstring>

namespace console {

void IOFailure::Record(sys::Dword code, bool onOutput) {
  code_.store(code != 0 ? code : kNoErrorCode, std::memory_order_relaxed);
  if (onOutput) onOutput_.store(true, std::memory_order_release);
}

sys::Dword IOFailure::Take(bool& onOutput) {
  onOutput = onOutput_.exchange(false, std::memory_order_acq_rel);
  return code_.exchange(0, std::memory_order_acq_rel);
}

bool OutputStream::Open(const Writing&, IOFailure& failure) {
  if (open_.load(std::memory_order_relaxed)) return true;
  sys::Handle handle = sys::GetStdHandle(sys::kStdOutputHandle);
  if (handle == sys::kInvalidHandleValue) {
    failure.Record(sys::GetLastError(), true);
    return false;
  }
  if (sys::GetFileType(handle) == sys::kFileTypeUnknown) {
    sys::Dword code = sys::GetLastError();
    sys::CloseHandle(handle);
    failure.Record(code, true);
    return false;
  }
  sys::Dword mode = 0;
  handle_ = handle;
  console_ = sys::GetConsoleMode(handle, mode);
  open_.store(true, std::memory_order_release);
  return true;
}

bool OutputStream::WritePending(IOFailure& failure) {
  if (pending_ == 0) return true;
  sys::Dword count = pending_;
  pending_ = 0;
  if (console_ ? sys::WriteConsoleW(handle_, {buffer_, count})
               : sys::WriteFile(handle_, buffer_, count))
    return true;
  failure.Record(sys::GetLastError(), true);
  return false;
}

// How much of bytes goes into room: all of it that fits, but for a console
// never part of a character, which it would show as a broken one.
sys::Dword OutputStream::Take(std::string_view bytes, sys::Dword room) const {
  if (bytes.size() <= room) return static_cast<sys::Dword>(bytes.size());
  sys::Dword take = room;
  // A character has three bytes after its first at most.
  for (int k = 0; console_ && k < 3 && take > 0 &&
                  (static_cast<unsigned char>(bytes[take]) & 0xC0) == 0x80;
       ++k)
    --take;
  return take;
}

void OutputStream::Append(const Writing& writing, std::string_view bytes,
                          IOFailure& failure) {
  if (!Open(writing, failure)) return;  // the bytes are dropped
  while (!bytes.empty()) {
    sys::Dword take = Take(bytes, kBufferSize - pending_);
    std::memcpy(buffer_ + pending_, bytes.data(), take);
    pending_ += take;
    bytes.remove_prefix(take);
    if (!bytes.empty() && !WritePending(failure)) return;  // the rest dropped
  }
  if (pending_ == kBufferSize) WritePending(failure);
}

void OutputStream::FlushIfWriteThrough(const Writing&, IOFailure& failure) {
  if (open_.load(std::memory_order_relaxed) && console_) WritePending(failure);
}

void OutputStream::Flush(const Writing&, IOFailure& failure) {
  if (open_.load(std::memory_order_relaxed)) WritePending(failure);
}

char InputStream::Peek(IOFailure& failure) {
  if (!open_) {
    sys::Handle handle = sys::GetStdHandle(sys::kStdInputHandle);
    if (handle == sys::kInvalidHandleValue) {
      failure.Record(sys::GetLastError(), false);
      return kEndOfInput;
    }
    handle_ = handle;
    open_ = true;
  }
  if (position_ == count_) {
    sys::Dword got = 0;
    if (!sys::ReadFile(handle_, buffer_, kBufferSize, got)) {
      sys::Dword code = sys::GetLastError();
      if (code != sys::kErrorBrokenPipe) {
        failure.Record(code, false);
        return kEndOfInput;
      }
      got = 0;
    }
    position_ = 0;
    count_ = got;
    if (got == 0) {
      buffer_[0] = kEndOfInput;
      count_ = 1;
    }
  }
  return buffer_[position_];
}

}  // namespace console
