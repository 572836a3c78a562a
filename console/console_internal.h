// Shared by the files of console/ only.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace console {

inline constexpr sys::Dword kBufferSize = 128;
inline constexpr char kEndOfInput = 26;

// The code recorded for a failure whose call left none of its own.
inline constexpr sys::Dword kNoErrorCode = 0xFFFF0001;

// Keeps only this much of an answer, so that endless input cannot make the
// program grow; only a one-byte answer can be "J", so the outcome is the same.
inline constexpr std::size_t kMaxAnswerKept = 4096;

struct InputStream {
  bool open = false;
  sys::Handle handle = nullptr;
  char buffer[kBufferSize];
  sys::Dword position = 0;
  sys::Dword count = 0;
};

extern InputStream in;

// Set by the first FailRun: from then on nothing else is written.
extern std::atomic<bool> ending;
// Failure lines being written this moment, which FailRun lets finish.
extern std::atomic<int> writing;

// Writes text to standard error, error, whole and with one call, in place
// of the status line where one is shown.
void WriteErrorText(sys::Handle error, const std::string& text);

// Keeps the latest failure code until IOCheck takes it.
void RecordIOError(sys::Dword code);

// Bytes of the output stream, unconverted.
void AppendOutput(std::string_view bytes);
void FlushIfWriteThrough();
bool FlushPendingOutput();  // false when the write failed
void AppendLineEnd();

// Whether the last text written to standard output left its line unended,
// and on which handle; a line ended by the user's RETURN is closed too.
bool OutputLineOpen();
sys::Handle OutputHandle();  // kInvalidHandleValue while not open
void CloseOutputLine();

}  // namespace console
