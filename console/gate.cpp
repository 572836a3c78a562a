/*
 * Keeps flags in the low three bits of one atomic word and the count of writers above them. Enter
 * and Leave move the count; Close and Interrupt set a flag that turns new writers away. After an
 * interrupt, the last writer to leave ends the status line and calls ResumeInterrupt.
 */
#include "console/gate.h"

#include <thread>

#include "platform/platform.h"

namespace console {

bool Gate::Enter() {
  unsigned word = Word.load(std::memory_order_relaxed);
  // A failed exchange reloads word, so the flags are tested again before the next try.
  do {
    if (word & (kEnding | kInterrupted)) return false;
  } while (!Word.compare_exchange_weak(word, word + kWriter,
                                       std::memory_order_acquire,
                                       std::memory_order_relaxed));
  return true;
}

bool Gate::Leave() {
  const unsigned before = Word.fetch_sub(kWriter, std::memory_order_acq_rel);
  // For a sole writer interrupted, before is 8 + 2 = 10, and 10 / 8 == 1.
  return (before & kInterrupted) && before / kWriter == 1;
}

bool Gate::Close() {
  if (Word.fetch_or(kEnding, std::memory_order_acq_rel) & kEnding) return false;
  while (Word.load(std::memory_order_acquire) / kWriter != 0)
    std::this_thread::yield();
  return true;
}

bool Gate::Interrupt() {
  return Word.fetch_or(kInterrupted, std::memory_order_acq_rel) / kWriter == 0;
}

void Gate::MarkStatusShown(bool shown) {
  if (shown)
    Word.fetch_or(kStatusShown, std::memory_order_relaxed);
  else
    Word.fetch_and(~kStatusShown, std::memory_order_relaxed);
}

bool Gate::TakeStatusShown() {
  return Word.fetch_and(~kStatusShown, std::memory_order_acq_rel) &
         kStatusShown;
}

Writing::~Writing() {
  if (!Entered || !TheGate.Leave()) return;
  // The interrupt came while this was written, and left its ending here.
  EndStatusLine(TheGate);
  sys::ResumeInterrupt();
}

void EndStatusLine(Gate& gate) {
  if (!gate.TakeStatusShown()) return;
  const sys::Handle error = sys::StandardHandle(sys::kStandardError);
  if (error != sys::kInvalidHandleValue)
    sys::WriteToConsole(error, sys::kOutputLineEnd);
}

}  // namespace console
