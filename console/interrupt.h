// The interrupt, as the rest of console/ sees it: what the run's thread is
// doing as one comes.
#pragma once

namespace console {

// Where the run's thread is as an interrupt comes: an interrupt while it
// waits for input ends the run from its handler, at once.
enum WaitState : int { kBusy, kWaitingForInput, kEndedWhileWaiting };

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
