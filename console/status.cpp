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

// The lock held.
bool Write(sys::Handle error, bool toConsole, const std::string& bytes) {
  ++writing;
  bool written = false;
  if (!ending)
    written = toConsole
                  ? sys::WriteToConsole(error, bytes)
                  : sys::WriteBytes(error, bytes.data(),
                                    static_cast<sys::Dword>(bytes.size()));
  --writing;
  return written;
}

// Standard error, where it is a terminal or console, as wide as it says.
class StandardError final : public StatusTerminal {
 public:
  unsigned Columns() override {
    sys::Handle error = sys::StandardHandle(sys::kStandardError);
    return error == sys::kInvalidHandleValue ? 0 : sys::TerminalColumns(error);
  }
  void Write(const std::string& bytes) override {
    console::Write(sys::StandardHandle(sys::kStandardError), true, bytes);
  }
};

StandardError standardError;

}  // namespace

bool WriteErrorText(sys::Handle error, bool toConsole,
                    const std::string& rendered) {
  std::lock_guard lock(errorLock);
  const std::string bytes = standardError.Unshown() + rendered;
  return bytes.empty() || Write(error, toConsole, bytes);
}

}  // namespace console

StatusTerminal& ErrorTerminal() { return console::standardError; }

std::string StatusTerminal::Unshown() {
  if (Shown == 0) return "";
  std::string erase(Shown + 2, ' ');
  erase.front() = erase.back() = '\r';
  Shown = 0;
  return erase;
}

void StatusTerminal::Show(const std::string& text) {
  const unsigned columns = Columns();
  if (columns == 0) return;
  // One column spare, so that the cursor never wraps to a line of its own.
  const std::string shown = console::Rendered(console::Cut(text, columns - 1),
                                              console::Form::kConsole);
  std::lock_guard lock(console::errorLock);
  const std::size_t length = console::Characters(shown);
  std::string line(1, '\r');
  line += shown;
  if (length < Shown) line.append(Shown - length, ' ');
  Shown = length;
  Write(line);
}

void StatusTerminal::WriteLine(const Text& text) {
  if (Columns() == 0) return;
  std::string line = console::Rendered(text, console::Form::kConsole);
  line += sys::kOutputLineEnd;
  std::lock_guard lock(console::errorLock);
  Write(Unshown() + line);
}

void StatusTerminal::Clear() {
  if (Columns() == 0) return;
  std::lock_guard lock(console::errorLock);
  const std::string erase = Unshown();
  if (!erase.empty()) Write(erase);
}
