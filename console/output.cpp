// The three writers of standard output; each ends with IOCheck.
#include "console/console.h"
#include "console/console_internal.h"
#include "console/state.h"

namespace console {

void AppendLineEnd() {
  if (Writing writing(theConsole.Writes); writing) {
    theConsole.Out.Append(writing, sys::kOutputLineEnd, theConsole.Failure);
    theConsole.Out.MarkLineOpen(false);
    theConsole.Out.FlushIfWriteThrough(writing, theConsole.Failure);
  }
}

}  // namespace console

void WriteOem(const Text& text) {
  using console::theConsole;
  console::OutputStream& out = theConsole.Out;
  // Opened first: the form the text takes is the stream's.
  if (console::Writing writing(theConsole.Writes);
      writing && out.Open(writing, theConsole.Failure)) {
    out.Append(writing,
               console::Rendered(text, out.ToConsole() ? console::Form::kConsole
                                                       : console::Form::kFile),
               theConsole.Failure);
    if (!text.empty()) out.MarkLineOpen(true);
    out.FlushIfWriteThrough(writing, theConsole.Failure);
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
