// The input stream: standard input through a 128-byte buffer. End of input
// is a marker byte that is never taken, so once met it is met by every later
// read without asking the system again.
#include "console/console.h"
#include "console/console_internal.h"

namespace console {

InputStream in;

namespace {

char PeekInput() {
  if (!in.Open) {
    sys::Handle handle = sys::StandardHandle(sys::kStandardInput);
    if (handle == sys::kInvalidHandleValue) {
      RecordIOError(sys::GetLastError());
      return kEndOfInput;
    }
    in.Handle = handle;
    in.Open = true;
  }
  if (in.Position == in.Count) {
    sys::Dword got = 0;
    if (!sys::ReadBytes(in.Handle, in.Buffer, kBufferSize, got)) {
      sys::Dword code = sys::GetLastError();
      if (code != sys::kErrorBrokenPipe) {
        RecordIOError(code);
        return kEndOfInput;
      }
      got = 0;
    }
    in.Position = 0;
    in.Count = got;
    if (got == 0) {
      in.Buffer[0] = kEndOfInput;
      in.Count = 1;
    }
  }
  return in.Buffer[in.Position];
}

void TakeInput() { ++in.Position; }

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
