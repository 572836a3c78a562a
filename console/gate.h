// Who writes to a standard handle this moment, and whether the run is
// ending: one atomic word, since the failure path and the interrupt
// handler read and change it where neither may wait for a lock.
#pragma once

#include <atomic>

namespace console {

class Gate {
 public:
  // A write to standard output or standard error may begin: false once
  // the run is ending, when nothing more is written.
  bool Enter();
  // That write is done.
  void Leave();
  // For the failure path: no write begins from now on, and those under way
  // on other threads are waited for, so that what they wrote, and what they
  // left, is the caller's alone. false when another call came first.
  bool Close();

  // Whether a status line stands unended on standard error; changed only
  // by a write that has entered.
  void MarkStatusShown(bool shown);
  // Takes the mark: true once for a status line shown.
  bool TakeStatusShown();

 private:
  static constexpr unsigned kEnding = 1;
  static constexpr unsigned kStatusShown = 2;
  static constexpr unsigned kWriter = 4;  // the writers under way, times it
  // A signal handler may change it only where no lock hides inside.
  static_assert(std::atomic<unsigned>::is_always_lock_free);
  std::atomic<unsigned> Word = 0;
};

// A write to a standard handle, for as long as it lives: it writes only
// while the gate lets it, and the output stream is changed only by one who
// holds it.
class Writing {
 public:
  explicit Writing(Gate& gate)
      : TheGate(gate), Entered(gate.Enter()), Allowed(Entered) {}
  // The failure path's, once Close has returned: the streams are its alone.
  struct AfterClose {};
  Writing(Gate& gate, AfterClose)
      : TheGate(gate), Entered(false), Allowed(true) {}
  ~Writing() {
    if (Entered) TheGate.Leave();
  }
  Writing(const Writing&) = delete;
  Writing& operator=(const Writing&) = delete;
  explicit operator bool() const { return Allowed; }

 private:
  Gate& TheGate;
  const bool Entered;
  const bool Allowed;
};

// Ends a status line shown on standard error with a line end, calling only
// what a signal handler may.
void EndStatusLine(Gate& gate);

}  // namespace console
