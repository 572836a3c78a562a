// Everything console/ keeps, in one value per process. It is made before
// main runs and never destroyed: the failure path and the stack handler
// may use it on any thread until the process has ended. It is made in
// status.cpp, beside the status line, the one part of it whose making
// needs code of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "console/change_list.h"
#include "console/interrupt.h"
#include "console/status.h"
#include "console/streams.h"

namespace console {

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
  // The run was interrupted: the walks stop before their next entry, as
  // they do once its list can no longer be written.
  std::atomic<bool> Stopping = false;
  std::atomic<int> Wait = kBusy;
  std::atomic<std::uint64_t> FailureLines = 0;
  std::atomic<const char*> StackReport = "";
};

extern ConsoleState& theConsole;

}  // namespace console
