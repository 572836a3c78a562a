// Standard error on a terminal or console: a status line rewritten in
// place, and lines that take its place. A line that comes while the status
// is shown stands where it stood, and the status is drawn again below it by
// its next rewrite.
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

// Standard error's lock held; status: the bytes leave a status line shown.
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

}  // namespace

unsigned StandardError::Columns() {
  sys::Handle error = sys::GetStdHandle(sys::kStdErrorHandle);
  return error == sys::kInvalidHandleValue ? 0 : sys::TerminalColumns(error);
}

void StandardError::Write(const std::string& bytes, bool status) {
  // Ctrl-C would leave the line unended, the shell's prompt after it.
  if (status)
    std::call_once(interruptHandled_,
                   [] { sys::OnInterrupt(EndStatusOnInterrupt); });
  console::Write(sys::GetStdHandle(sys::kStdErrorHandle), true, bytes, status);
}

bool WriteErrorText(sys::Handle error, bool toConsole,
                    const std::string& rendered) {
  StatusTerminal& terminal = theConsole.error;
  return terminal.screen_.With([&](StatusTerminal::Screen& screen) {
    const std::string bytes = terminal.Unshown(screen) + rendered;
    return bytes.empty() || Write(error, toConsole, bytes, false);
  });
}

}  // namespace console

StatusTerminal& ErrorTerminal() { return console::theConsole.error; }

std::string StatusTerminal::Unshown(Screen& screen) {
  if (screen.shown == 0) return "";
  std::string bytes(sys::kOutputLineEnd);
  if (Columns() == screen.columns) {
    bytes.assign(screen.shown + 2, ' ');
    bytes.front() = bytes.back() = '\r';
  }
  screen.shown = 0;
  return bytes;
}

void StatusTerminal::Show(const std::string& text) {
  const unsigned columns = Columns();
  if (columns == 0) return;
  // One column spare, so that the cursor never wraps to a line of its own.
  const std::string shown = console::Rendered(console::Cut(text, columns - 1),
                                              console::Form::kConsole);
  const std::size_t length = console::Characters(shown);
  screen_.With([&](Screen& screen) {
    std::string line;
    if (screen.shown != 0 && screen.columns != columns) {
      line = sys::kOutputLineEnd;
      screen.shown = 0;
    }
    line += '\r';
    line += shown;
    if (length < screen.shown) line.append(screen.shown - length, ' ');
    screen.shown = length;
    screen.columns = columns;
    Write(line, length != 0);
  });
}

bool StatusTerminal::WriteLine(const std::string& text) {
  if (Columns() == 0) return false;
  std::string line = console::Rendered(text, console::Form::kConsole);
  line += sys::kOutputLineEnd;
  screen_.With([&](Screen& screen) { Write(Unshown(screen) + line, false); });
  return true;
}

void StatusTerminal::Clear() {
  if (Columns() == 0) return;
  screen_.With([&](Screen& screen) {
    const std::string erase = Unshown(screen);
    if (!erase.empty()) Write(erase, false);
  });
}
