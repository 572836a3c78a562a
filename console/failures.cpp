// Failure lines and notes on standard error, each written whole with one
// call, so that nothing else can come between its parts. Standard error is
// not checked like the console: when it cannot take a line, the exit
// code still tells.
#include <string>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/state.h"

namespace console {

bool WriteErrorLine(const Text& text) {
  sys::Handle error = theConsole.ToError.Handle();
  if (error == sys::kInvalidHandleValue) return false;
  const bool toConsole = sys::IsConsole(error);
  // On one screen, the line must not run on from an unfinished echo.
  std::string line(theConsole.Out.EndOpenLine(error));
  line += Rendered(text, toConsole ? Form::kConsole : Form::kFile);
  line += sys::kOutputLineEnd;
  return theConsole.Error.WriteText(error, toConsole, line);
}

}  // namespace console

void ReportFailureLine(const Text& text) {
  console::theConsole.FailureLines.fetch_add(1, std::memory_order_relaxed);
  console::WriteErrorLine(text);
}

void ReportFailure(const std::string& what, const std::string& name,
                   sys::Dword code) {
  ReportFailureLine(what + Shown(name) + ": " + sys::DescribeError(code));
}

std::uint64_t FailuresReported() {
  return console::theConsole.FailureLines.load(std::memory_order_relaxed);
}
