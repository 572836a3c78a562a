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

namespace console {

bool WriteErrorLine(const Text& text) {
  sys::Handle error = sys::StandardHandle(sys::kStandardError);
  if (error == sys::kInvalidHandleValue) return false;
  const bool toConsole = sys::IsConsole(error);
  // On one screen, the line must not run on from an unfinished echo.
  std::string line(EndOpenLine(error));
  line += Rendered(text, toConsole ? Form::kConsole : Form::kFile);
  line += sys::kOutputLineEnd;
  return WriteErrorText(error, toConsole, line);
}

}  // namespace console

void ReportFailureLine(const Text& text) {
  failed = true;
  console::WriteErrorLine(text);
}

void ReportFailure(const std::string& what, const std::string& name,
                   sys::Dword code) {
  ReportFailureLine(what + Shown(name) + ": " + sys::DescribeError(code));
}

bool AnyFailureReported() { return failed; }
