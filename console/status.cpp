// Standard error: whole lines from any thread, and a status line rewritten
// in place where standard error is a terminal or console. A line that
// comes while the status is shown takes its place, and the status is drawn
// again below it by its next rewrite.
#include <mutex>

#include "console/console.h"
#include "console/console_internal.h"

namespace console {
namespace {

std::mutex errorLock;
std::size_t statusShown = 0;  // characters of the status on screen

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

// What takes the status off the screen; the lock held.
std::string Unshown() {
  if (statusShown == 0) return "";
  std::string erase(statusShown + 2, ' ');
  erase.front() = erase.back() = '\r';
  statusShown = 0;
  return erase;
}

// The lock held.
bool Write(sys::Handle error, bool toConsole, const std::string& bytes) {
  ++writing;
  bool written = false;
  if (!ending)
    written = toConsole ? sys::WriteConsoleW(error, bytes)
                        : sys::WriteFile(error, bytes.data(),
                                         static_cast<sys::Dword>(bytes.size()));
  --writing;
  return written;
}

// Where a status line can be shown: standard error on a terminal or
// console, as wide as it says.
sys::Handle StatusHandle(unsigned& columns) {
  sys::Handle error = sys::GetStdHandle(sys::kStdErrorHandle);
  columns = error == sys::kInvalidHandleValue ? 0 : sys::TerminalColumns(error);
  return error;
}

}  // namespace

bool WriteErrorText(sys::Handle error, bool toConsole,
                    const std::string& rendered) {
  std::lock_guard lock(errorLock);
  const std::string bytes = Unshown() + rendered;
  return bytes.empty() || Write(error, toConsole, bytes);
}

}  // namespace console

bool StatusCanBeShown() {
  unsigned columns;
  console::StatusHandle(columns);
  return columns != 0;
}

void ShowStatus(const std::string& text) {
  unsigned columns;
  sys::Handle error = console::StatusHandle(columns);
  if (columns == 0) return;
  // One column spare, so that the cursor never wraps to a line of its own.
  const std::string shown = console::Rendered(console::Cut(text, columns - 1),
                                              console::Form::kConsole);
  std::lock_guard lock(console::errorLock);
  const std::size_t length = console::Characters(shown);
  std::string line(1, '\r');
  line += shown;
  if (length < console::statusShown)
    line.append(console::statusShown - length, ' ');
  console::statusShown = length;
  console::Write(error, true, line);
}

void WriteNoteLine(const Text& text) {
  unsigned columns;
  sys::Handle error = console::StatusHandle(columns);
  if (columns == 0) return;
  std::string line = console::Rendered(text, console::Form::kConsole);
  console::WriteErrorText(error, true, line += sys::kOutputLineEnd);
}

void ClearStatus() {
  unsigned columns;
  sys::Handle error = console::StatusHandle(columns);
  if (columns != 0) console::WriteErrorText(error, true, "");
}
