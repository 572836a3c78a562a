// The input stream: standard input through a 128-byte buffer. End of input
// is a marker byte that is never taken, so once met it is met by every later
// read without asking the system again.
#include "console/console.h"
#include "console/console_internal.h"

namespace console {

InputStream in;

namespace {

char PeekInput() {
  if (!in.open) {
    sys::Handle handle = sys::GetStdHandle(sys::kStdInputHandle);
    if (handle == sys::kInvalidHandleValue) {
      RecordIOError(sys::GetLastError());
      return kEndOfInput;
    }
    in.handle = handle;
    in.open = true;
  }
  if (in.position == in.count) {
    sys::Dword got = 0;
    if (!sys::ReadFile(in.handle, in.buffer, kBufferSize, got)) {
      sys::Dword code = sys::GetLastError();
      if (code != sys::kErrorBrokenPipe) {
        RecordIOError(code);
        return kEndOfInput;
      }
      got = 0;
    }
    in.position = 0;
    in.count = got;
    if (got == 0) {
      in.buffer[0] = kEndOfInput;
      in.count = 1;
    }
  }
  return in.buffer[in.position];
}

void TakeInput() { ++in.position; }

void SkipToNextLine() {
  for (;;) {
    char c = PeekInput();
    if (c == kEndOfInput) return;
    TakeInput();
    if (c == sys::kInputLineEnd) break;
  }
  if (sys::kInputLineEndFollower < 0) return;
  if (PeekInput() == static_cast<char>(sys::kInputLineEndFollower)) TakeInput();
}

}  // namespace
}  // namespace console

std::string ReadAnswer() {
  std::string answer;
  for (;;) {
    char c = console::PeekInput();
    if (c == console::kEndOfInput || c == sys::kInputLineEnd) break;
    console::TakeInput();
    if (answer.size() < console::kMaxAnswerKept) answer += c;
  }
  console::SkipToNextLine();
  console::CloseOutputLine();  // by the RETURN that the terminal showed
  IOCheck();
  return answer;
}

void WaitForReturn() {
  console::SkipToNextLine();
  console::CloseOutputLine();
  IOCheck();
}
