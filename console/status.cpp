// Standard error on a terminal or console: a status line rewritten in
// place, and lines that take its place. A line that comes while the status
// is shown stands where it stood, and the status is drawn again below it by
// its next rewrite. Where the window's width changed since the status was
// drawn, the terminal may have reflowed it: it is left as it is, and what
// follows starts on a line of its own.
#include "console/console.h"
#include "console/console_internal.h"
#include "console/state.h"

namespace console {
namespace {

std::size_t Characters(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// text cut to at most columns characters.
std::string Cut(const std::string& text, std::size_t columns) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (count++ == columns) return text.substr(0, at);
  }
  return text;
}

// What takes the status line off the screen, or leaves it behind a line end
// where the width changed.
std::string Unshown(ErrorScreen& screen, sys::Handle error) {
  if (screen.statusShown == 0) return "";
  std::string bytes(sys::kOutputLineEnd);
  if (sys::TerminalColumns(error) == screen.statusColumns) {
    bytes.assign(screen.statusShown + 2, ' ');
    bytes.front() = bytes.back() = '\r';
  }
  screen.statusShown = 0;
  return bytes;
}

// The screen's lock held; status: the bytes leave a status line shown.
bool Write(sys::Handle error, bool toConsole, const std::string& bytes,
           bool status) {
  Writing writing(theConsole.gate);
  if (!writing) return false;
  const bool written =
      toConsole ? sys::WriteConsoleW(error, bytes)
                : sys::WriteFile(error, bytes.data(),
                                 static_cast<sys::Dword>(bytes.size()));
  theConsole.gate.MarkStatusShown(status);
  return written;
}

// The interrupt handler: the status line ended, unless a write under way
// is left to do it.
bool EndStatusOnInterrupt() {
  if (!theConsole.gate.Interrupt()) return false;
  EndStatusLine(theConsole.gate);
  return true;
}

// Standard error, and its width where it is a terminal or console (else 0).
sys::Handle ErrorHandle(unsigned& columns) {
  sys::Handle error = sys::GetStdHandle(sys::kStdErrorHandle);
  columns = error == sys::kInvalidHandleValue ? 0 : sys::TerminalColumns(error);
  return error;
}

}  // namespace

bool WriteErrorText(sys::Handle error, bool toConsole,
                    const std::string& rendered) {
  return theConsole.error.With([&](ErrorScreen& screen) {
    const std::string bytes = Unshown(screen, error) + rendered;
    return bytes.empty() || Write(error, toConsole, bytes, false);
  });
}

}  // namespace console

void ShowStatus(const std::string& text) {
  using console::theConsole;
  unsigned columns;
  const sys::Handle error = console::ErrorHandle(columns);
  if (columns == 0) return;
  // One column spare, so that the cursor never wraps to a line of its own.
  const std::string shown = console::Rendered(console::Cut(text, columns - 1),
                                              console::Form::kConsole);
  const std::size_t length = console::Characters(shown);
  theConsole.error.With([&](console::ErrorScreen& screen) {
    std::string line;
    if (screen.statusShown != 0 && screen.statusColumns != columns) {
      line = sys::kOutputLineEnd;
      screen.statusShown = 0;
    }
    line += '\r';
    line += shown;
    if (length < screen.statusShown)
      line.append(screen.statusShown - length, ' ');
    screen.statusShown = length;
    screen.statusColumns = columns;
    // Ctrl-C would leave the line unended, the shell's prompt after it.
    if (!screen.interruptHandled) {
      sys::OnInterrupt(console::EndStatusOnInterrupt);
      screen.interruptHandled = true;
    }
    console::Write(error, true, line, true);
  });
}

bool WriteNoteLine(const std::string& text) {
  unsigned columns;
  const sys::Handle error = console::ErrorHandle(columns);
  if (columns == 0) return false;
  std::string line = console::Rendered(text, console::Form::kConsole);
  return console::WriteErrorText(error, true, line += sys::kOutputLineEnd);
}

void ClearStatus() {
  unsigned columns;
  const sys::Handle error = console::ErrorHandle(columns);
  if (columns != 0) console::WriteErrorText(error, true, "");
}
