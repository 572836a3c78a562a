// Everything console/ keeps, in one value per process. It is made before
// main runs and never destroyed: the failure path and the stack handler
// may use it on any thread until the process has ended.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "console/gate.h"
#include "console/streams.h"

namespace console {

// A value that is reached only with its lock held.
template <typename T>
class Locked {
 public:
  // f(value), the lock held meanwhile.
  template <typename F>
  decltype(auto) With(F&& f) {
    std::lock_guard hold(lock_);
    return f(value_);
  }

 private:
  std::mutex lock_;
  T value_;
};

// Standard error as the status line left it.
struct ErrorScreen {
  std::size_t statusShown = 0;  // characters of the status line on screen
  unsigned statusColumns = 0;   // the window's width it was drawn for
  bool interruptHandled = false;
};

struct ConsoleState {
  // Every write to standard output and standard error enters it, so that
  // the failure path can take both over and an interrupt can end a line.
  Gate gate;
  IOFailure failure;
  // Written by the run's own thread, which runs RunMain and the echoing
  // walk; the failure path takes it over through the gate.
  OutputStream out;
  // Read by the run's own thread alone: the question and the pause.
  InputStream in;
  // Standard error is written from any thread, a line at a time.
  Locked<ErrorScreen> error;
  std::atomic<std::uint64_t> failureLines = 0;
  std::atomic<const char*> stackReport = "";
};

extern ConsoleState& theConsole;

}  // namespace console
