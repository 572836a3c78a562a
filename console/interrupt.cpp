// An interrupted run: the handler only records it, and the walks stop
// before their next entry on every thread; the run's own thread then
// writes what is held back, the list's last lines above all, ends the
// status line and ends the process as the interrupt would have. Only while
// the run's thread waits for input, when nothing else moves, does the
// handler end the run itself, at once.
#include "console/interrupt.h"

#include <thread>

#include "console/change_list.h"
#include "console/console.h"
#include "console/state.h"
#include "console/status.h"
#include "console/streams.h"

namespace console {
namespace {

// Ends an interrupted run: the output held back is written, the status
// line ended, and the process ends as the interrupt would have ended it.
// alone: from the interrupt handler, while the run's thread waits for
// input.
[[noreturn]] void EndInterruptedRun(bool alone) {
  if (Writing writing(theConsole.Writes); writing) {
    theConsole.Dialogue->Flush(writing);
    if (alone)
      FlushChangeListAlone();
    else
      FlushChangeList(writing);
  }
  EndStatusLine();
  sys::EndAsInterrupted();
}

void OnInterrupted() {
  theConsole.Stopping = true;
  int waiting = kWaitingForInput;
  if (theConsole.Wait.compare_exchange_strong(waiting, kEndedWhileWaiting))
    EndInterruptedRun(true);
}

// The handler is ending the run: this thread must change nothing more.
[[noreturn]] void WaitForTheEnd() {
  for (;;) std::this_thread::yield();
}

}  // namespace

WaitingForInput::WaitingForInput() {
  sys::InterruptBreaksWaits(true);
  theConsole.Wait = kWaitingForInput;
  // Interrupted before: no handler will come to end it.
  if (sys::Interrupted()) {
    if (theConsole.Wait.exchange(kBusy) == kEndedWhileWaiting) WaitForTheEnd();
    EndInterruptedRun(false);
  }
}

WaitingForInput::~WaitingForInput() {
  if (theConsole.Wait.exchange(kBusy) == kEndedWhileWaiting) WaitForTheEnd();
  sys::InterruptBreaksWaits(false);
}

}  // namespace console

void StopRunOnInterrupt() { sys::OnInterrupt(console::OnInterrupted); }

bool RunStopping() {
  using console::theConsole;
  return theConsole.Stopping.load(std::memory_order_relaxed) ||
         theConsole.ToOutput.HeldFailed();
}

void EndRunIfStopping() {
  if (!RunStopping()) return;
  if (sys::Interrupted()) console::EndInterruptedRun(false);
  // The list could not be written.
  IOCheck();
}

void CheckListOutput(bool listWillBeWritten) {
  if (!listWillBeWritten) return;
  if (sys::TakesWrites(sys::StandardHandle(sys::kStandardOutput))) return;
  console::theConsole.ToOutput.Fail(sys::GetLastError());
  IOCheck();
}
