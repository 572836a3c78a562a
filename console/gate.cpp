#include "console/gate.h"

#include <thread>

#include "platform/platform.h"

namespace console {
namespace {

// The writes under way on this thread: a thread that fails in the middle
// of one, as when its stack runs out, waits for none of its own.
thread_local unsigned writesHere = 0;

}  // namespace

bool Gate::Enter() {
  unsigned word = Word.load(std::memory_order_relaxed);
  do {
    if (word & kEnding) return false;
  } while (!Word.compare_exchange_weak(word, word + kWriter,
                                       std::memory_order_acquire,
                                       std::memory_order_relaxed));
  ++writesHere;
  return true;
}

void Gate::Leave() {
  --writesHere;
  Word.fetch_sub(kWriter, std::memory_order_release);
}

bool Gate::Close() {
  if (Word.fetch_or(kEnding, std::memory_order_acq_rel) & kEnding) return false;
  while (Word.load(std::memory_order_acquire) / kWriter != writesHere)
    std::this_thread::yield();
  return true;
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

void EndStatusLine(Gate& gate) {
  if (!gate.TakeStatusShown()) return;
  const sys::Handle error = sys::StandardHandle(sys::kStandardError);
  if (error != sys::kInvalidHandleValue)
    sys::WriteToConsole(error, sys::kOutputLineEnd);
}

}  // namespace console
