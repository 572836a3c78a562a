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
void Write(sys::Handle error, const std::string& bytes) {
  ++writing;
  if (!ending)
    sys::WriteFile(error, bytes.data(), static_cast<sys::Dword>(bytes.size()));
  --writing;
}

}  // namespace

void WriteErrorText(sys::Handle error, const std::string& text) {
  std::lock_guard lock(errorLock);
  const std::string bytes = Unshown() + text;
  if (!bytes.empty()) Write(error, bytes);
}

}  // namespace console

bool StatusCanBeShown() {
  return sys::TerminalColumns(sys::GetStdHandle(sys::kStdErrorHandle)) != 0;
}

void ShowStatus(const std::string& text) {
  sys::Handle error = sys::GetStdHandle(sys::kStdErrorHandle);
  const unsigned columns = sys::TerminalColumns(error);
  if (columns == 0) return;
  // One column spare, so that the cursor never wraps to a line of its own.
  const std::string shown = ConvertToOem(console::Cut(text, columns - 1));
  std::lock_guard lock(console::errorLock);
  const std::size_t length = console::Characters(shown);
  std::string line(1, '\r');
  line += shown;
  if (length < console::statusShown)
    line.append(console::statusShown - length, ' ');
  console::statusShown = length;
  console::Write(error, line);
}

void WriteNoteLine(const std::string& text) {
  sys::Handle error = sys::GetStdHandle(sys::kStdErrorHandle);
  if (error == sys::kInvalidHandleValue) return;
  console::WriteErrorText(
      error, ConvertToOem(text) + std::string(sys::kOutputLineEnd));
}

void ClearStatus() {
  sys::Handle error = sys::GetStdHandle(sys::kStdErrorHandle);
  if (error != sys::kInvalidHandleValue) console::WriteErrorText(error, "");
}
