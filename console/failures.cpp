// Failure lines on standard error, each written whole with one call, so
// that nothing else can come between its parts. Standard error is not
// checked like the console: when it cannot take a line, the exit code
// still tells.
#include <atomic>
#include <string>

#include "console/console.h"
#include "console/console_internal.h"

namespace {

// Failures may be reported by several threads of a walk at once.
std::atomic<bool> failed = false;

}  // namespace

void ReportFailureLine(const std::string& text) {
  failed = true;
  sys::Handle error = sys::GetStdHandle(sys::kStdErrorHandle);
  if (error == sys::kInvalidHandleValue) return;
  std::string line;
  // On one screen, the line must not run on from an unfinished echo.
  if (console::OutputLineOpen() &&
      sys::IsSameConsole(console::OutputHandle(), error)) {
    line = sys::kOutputLineEnd;
    console::CloseOutputLine();
  }
  line += ConvertToOem(text);
  line += sys::kOutputLineEnd;
  console::WriteErrorText(error, line);
}

void ReportFailure(const std::string& what, const std::string& name,
                   sys::Dword code) {
  ReportFailureLine(what + Shown(name) + ": " + sys::DescribeError(code));
}

bool AnyFailureReported() { return failed; }
