// Everything console/ keeps, in one value per process. It is made before
// main runs and never destroyed: the failure path and the stack handler
// may use it on any thread until the process has ended.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "console/console.h"
#include "console/gate.h"
#include "console/locked.h"
#include "console/streams.h"

namespace console {

// Standard error's one client for the status line and the lines that take
// its place: where it is a terminal or console, as wide as it says.
class StandardError final : public StatusTerminal {
 public:
  StandardError(StandardSink& sink, Gate& writes)
      : Sink(sink), Writes(writes) {}
  unsigned Columns() override;
  void Write(const std::string& bytes, bool status) override;
  // Writes rendered, text in the form for a console or else for a file, to
  // error, the sink's handle, whole and with one call, in place of the
  // status line where one is shown; false when it could not be written.
  bool WriteText(sys::Handle error, bool toConsole,
                 const std::string& rendered);
  // Ends a status line shown on it with a line end, calling only what a
  // signal handler may.
  void EndLine();

 private:
  // status: the bytes leave a status line shown.
  bool Put(sys::Handle error, bool toConsole, const std::string& bytes,
           bool status);
  StandardSink& Sink;
  Gate& Writes;
};

// The list of changes: its lines are held back by standard output's sink.
// Set before the walks begin, and then only read.
struct ChangeList {
  bool Console = false;  // shown on a console, a line at a time
  bool Looked = false;   // of L: what would be changed
  std::string End;       // what ends a line in a file or a pipe
};

// Where the run's thread is as an interrupt comes: an interrupt while it
// waits for input ends the run from its handler, at once.
enum WaitState : int { kBusy, kWaitingForInput, kEndedWhileWaiting };

struct ConsoleState {
  // Every write to standard output and standard error enters it, so that
  // the failure path can take both over and an interrupt can end a line.
  Gate Writes;
  // The one way to each standard handle that output goes to.
  StandardSink ToOutput{sys::kStandardOutput};
  StandardSink ToError{sys::kStandardError};
  // Where the echo, the question, the pause and the reports go: standard
  // output's sink, or standard error's once the list of changes takes
  // standard output (before either is written). Its stream is written by
  // the run's own thread, which runs RunMain and the echoing walk; the
  // failure path takes it over through the gate.
  StandardSink* Dialogue = &ToOutput;
  // Read by the run's own thread alone: the question and the pause.
  InputStream In;
  IOFailure InputFailure;
  // Written from any thread, a line at a time, under its lock.
  StandardError Error{ToError, Writes};
  ChangeList List;
  // The walks stop before their next entry: the run was interrupted, or
  // its list can no longer be written.
  std::atomic<bool> Stopping = false;
  std::atomic<int> Wait = kBusy;
  std::atomic<std::uint64_t> FailureLines = 0;
  std::atomic<const char*> StackReport = "";
};

extern ConsoleState& theConsole;

}  // namespace console
