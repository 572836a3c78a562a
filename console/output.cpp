// The three writers of standard output; each ends with IOCheck.
#include "console/console.h"
#include "console/console_internal.h"
#include "console/state.h"

namespace console {

void AppendLineEnd() {
  if (Writing writing(theConsole.gate); writing) {
    theConsole.out.Append(writing, sys::kOutputLineEnd, theConsole.failure);
    theConsole.out.MarkLineOpen(false);
    theConsole.out.FlushIfWriteThrough(writing, theConsole.failure);
  }
}

}  // namespace console

void WriteOem(const Text& text) {
  using console::theConsole;
  console::OutputStream& out = theConsole.out;
  // Opened first: the form the text takes is the stream's.
  if (console::Writing writing(theConsole.gate);
      writing && out.Open(writing, theConsole.failure)) {
    out.Append(writing,
               console::Rendered(text, out.ToConsole() ? console::Form::kConsole
                                                       : console::Form::kFile),
               theConsole.failure);
    if (!text.empty()) out.MarkLineOpen(true);
    out.FlushIfWriteThrough(writing, theConsole.failure);
  }
  IOCheck();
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
