// The writers of standard output and the readers of standard input, the
// program's one way to the console's text; each ends with IOCheck.
#include "console/console.h"
#include "console/interrupt.h"
#include "console/shown.h"
#include "console/state.h"
#include "console/streams.h"

namespace console {
namespace {

// A line end in the dialogue's stream.
void AppendLineEnd() {
  if (Writing writing(theConsole.Writes); writing) {
    theConsole.Dialogue->Append(writing, sys::kOutputLineEnd);
    theConsole.Dialogue->MarkLineOpen(false);
    theConsole.Dialogue->FlushIfWriteThrough(writing);
  }
}

// Writes what render(form) gives for the form of standard output; any:
// whether there is text to write at all.
template <typename Render>
void WriteRendered(Render&& render, bool any) {
  StandardSink& out = *theConsole.Dialogue;
  // Opened first: the form the text takes is the stream's.
  if (Writing writing(theConsole.Writes); writing && out.Open(writing)) {
    out.Append(writing, render(out.ToConsole() ? Form::kConsole : Form::kFile));
    if (any) out.MarkLineOpen(true);
    out.FlushIfWriteThrough(writing);
  }
  IOCheck();
}

}  // namespace
}  // namespace console

void WriteOem(const Text& text) {
  console::WriteRendered(
      [&](console::Form form) { return console::Rendered(text, form); },
      !text.empty());
}

void WriteOem(std::string_view own, std::string_view name) {
  console::WriteRendered(
      [&](console::Form form) {
        std::string rendered;
        console::AppendOwn(own, form, rendered);
        console::AppendShown(name, form, rendered);
        return rendered;
      },
      !own.empty() || !name.empty());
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

void EndOpenLine() {
  if (console::theConsole.Dialogue->LineOpen()) console::AppendLineEnd();
  IOCheck();
}

namespace console {
namespace {

char Peek() { return theConsole.In.Peek(theConsole.InputFailure); }

void SkipToNextLine() {
  for (;;) {
    char c = Peek();
    if (c == kEndOfInput) return;
    theConsole.In.Take();
    if (c == sys::kInputLineEnd) break;
  }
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
      if (c == console::kEndOfInput || c == sys::kInputLineEnd) break;
      console::theConsole.In.Take();
      if (answer.size() < console::kMaxAnswerKept) answer += c;
    }
    console::SkipToNextLine();
  }
  // By the RETURN that the terminal showed.
  console::theConsole.Dialogue->MarkLineOpen(false);
  IOCheck();
  return answer;
}

void WaitForReturn() {
  {
    const console::WaitingForInput waiting;
    console::SkipToNextLine();
  }
  console::theConsole.Dialogue->MarkLineOpen(false);
  IOCheck();
}
