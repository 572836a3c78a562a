// Standard error on a terminal or console: a status line rewritten in
// place, and lines that take its place. A line that comes while the status
// is shown stands where it stood, and the status is drawn again below it by
// its next rewrite. The state of console/, which holds the status line, is
// made here too (see state.h).
#include "console/status.h"

#include "console/console.h"
#include "console/shown.h"
#include "console/state.h"

namespace console {
namespace {

// Holds the state without ever destroying it: a thread may still fail
// while the process ends.
union Never {
  Never() : state() {}
  ~Never() {}
  ConsoleState state;
};

Never never;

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

}  // namespace

ConsoleState& theConsole = never.state;

void EndStatusLine() { theConsole.Error.EndLine(); }

// The screen's lock held.
bool StandardError::Put(sys::Handle error, bool toConsole,
                        const std::string& bytes, bool status) {
  Writing writing(Writes);
  if (!writing) return false;
  const bool written = StandardSink::Write(error, toConsole, bytes);
  Writes.MarkStatusShown(status);
  return written;
}

unsigned StandardError::Columns() {
  sys::Handle error = Sink.Handle();
  return error == sys::kInvalidHandleValue ? 0 : sys::TerminalColumns(error);
}

void StandardError::Write(const std::string& bytes, bool status) {
  Put(Sink.Handle(), true, bytes, status);
}

void StandardError::EndLine() {
  if (!Writes.TakeStatusShown()) return;
  const sys::Handle error = Sink.Handle();
  if (error != sys::kInvalidHandleValue)
    StandardSink::Write(error, true, sys::kOutputLineEnd);
}

bool StandardError::WriteText(sys::Handle error, bool toConsole,
                              const std::string& rendered) {
  return Drawn.With([&](Screen& screen) {
    const std::string bytes = Unshown(screen) + rendered;
    return bytes.empty() || Put(error, toConsole, bytes, false);
  });
}

}  // namespace console

StatusTerminal& ErrorTerminal() { return console::theConsole.Error; }

std::string StatusTerminal::Unshown(Screen& screen) {
  if (screen.Shown == 0) return "";
  std::string bytes(sys::kOutputLineEnd);
  if (Columns() == screen.Width) {
    bytes.assign(screen.Shown + 2, ' ');
    bytes.front() = bytes.back() = '\r';
  }
  screen.Shown = 0;
  return bytes;
}

void StatusTerminal::Show(const std::string& text) {
  const unsigned columns = Columns();
  if (columns == 0) return;
  // One column spare, so that the cursor never wraps to a line of its own.
  const std::string shown = console::Rendered(console::Cut(text, columns - 1),
                                              console::Form::kConsole);
  const std::size_t length = console::Characters(shown);
  Drawn.With([&](Screen& screen) {
    std::string line;
    if (screen.Shown != 0 && screen.Width != columns) {
      line = sys::kOutputLineEnd;
      screen.Shown = 0;
    }
    line += '\r';
    line += shown;
    if (length < screen.Shown) line.append(screen.Shown - length, ' ');
    screen.Shown = length;
    screen.Width = columns;
    Write(line, length != 0);
  });
}

bool StatusTerminal::WriteLine(const Text& text) {
  if (Columns() == 0) return false;
  std::string line = console::Rendered(text, console::Form::kConsole);
  line += sys::kOutputLineEnd;
  Drawn.With([&](Screen& screen) { Write(Unshown(screen) + line, false); });
  return true;
}

void StatusTerminal::Clear() {
  if (Columns() == 0) return;
  Drawn.With([&](Screen& screen) {
    const std::string erase = Unshown(screen);
    if (!erase.empty()) Write(erase, false);
  });
}
