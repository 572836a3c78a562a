// The two readers of standard input; each ends with IOCheck.
#include "console/console.h"
#include "console/console_internal.h"
#include "console/state.h"

namespace console {
namespace {

char Peek() { return theConsole.In.Peek(theConsole.InputFailure); }

void SkipToNextLine() {
  for (;;) {
    char c = Peek();
    // At the end of input the mark stays untaken, so later Peeks find it without reading again.
    if (c == kEndOfInput) return;
    theConsole.In.Take();
    if (c == sys::kInputLineEnd) break;
  }
  // Peeking for a follower that never comes could block until more input arrives.
  if (sys::kInputLineEndFollower < 0) return;
  if (Peek() == static_cast<char>(sys::kInputLineEndFollower))
    theConsole.In.Take();
}

}  // namespace
}  // namespace console

std::string ReadAnswer() {
  std::string answer;
  {
    const console::WaitingForInput waiting;
    for (;;) {
      char c = console::Peek();
      // The line end stays for SkipToNextLine, which would otherwise swallow the following line.
      if (c == console::kEndOfInput || c == sys::kInputLineEnd) break;
      console::theConsole.In.Take();
      if (answer.size() < console::kMaxAnswerKept) answer += c;
    }
    console::SkipToNextLine();
  }
  // By the RETURN that the terminal showed.
  console::theConsole.Out.MarkLineOpen(false);
  IOCheck();
  return answer;
}

void WaitForReturn() {
  {
    // Destroyed before MarkLineOpen: if the interrupt handler is already ending the run, the
    // destructor never returns and this thread changes no output state.
    const console::WaitingForInput waiting;
    console::SkipToNextLine();
  }
  console::theConsole.Out.MarkLineOpen(false);
  IOCheck();
}
