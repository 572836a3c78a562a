// Shared by the files of console/ only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/gate.h"
#include "platform/platform.h"

namespace console {

// Keeps only this much of an answer, so that endless input cannot make the
// program grow; only a one-byte answer can be "J", so the outcome is the same.
inline constexpr std::size_t kMaxAnswerKept = 4096;

// The two forms a text takes: the characters for a console, the bytes of
// EncodeForFile for a file or a pipe.
enum class Form { kConsole, kFile };
std::string Rendered(const Text& text, Form form);
// Appends the program's own text in form.
void AppendOwn(std::string_view own, Form form, std::string& out);
// Appends name in form, each control character there as "?".
void AppendShown(std::string_view name, Form form, std::string& out);

// Ends a status line shown on standard error with a line end, calling only
// what a signal handler may.
void EndStatusLine();

// A line on standard error, written with one call; false when it could not
// be written.
bool WriteErrorLine(const Text& text);

// A line end on standard output.
void AppendLineEnd();

// Writes the lines of the list still held for a file or a pipe, the
// failure recorded when that fails: FlushChangeList for the run's own
// thread, when no walk runs; FlushChangeListAlone where no other thread can
// reach the list any more, without its lock.
void FlushChangeList(const Writing& writing);
void FlushChangeListAlone();
// The entries cleared that are in no line of the list written, once one of
// its writes failed; looked: they were only looked at (L).
std::uint64_t LinesLacking(bool& looked);

// Ends an interrupted run: the output held back is written, the status
// line ended, and the process ends as the interrupt would have ended it.
// alone: from the interrupt handler, while the run's thread waits for
// input.
[[noreturn]] void EndInterruptedRun(bool alone);

// The run's thread waits for input for as long as it lives: an interrupt
// meanwhile ends the run at once.
class WaitingForInput {
 public:
  WaitingForInput();
  ~WaitingForInput();
  WaitingForInput(const WaitingForInput&) = delete;
  WaitingForInput& operator=(const WaitingForInput&) = delete;
};

}  // namespace console
