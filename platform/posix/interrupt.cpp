// Ctrl-C on POSIX: SIGINT, whose handler is reset to the default action as
// it is entered, so that raising the signal again ends the process as it
// would have ended without one, and a second Ctrl-C does so at once.
#include <signal.h>

#include <atomic>
#include <cerrno>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

InterruptHandler interrupted = nullptr;
// Read by the writer that the handler left the ending to.
std::atomic<int> caught = 0;
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int signal) {
  const int saved = errno;
  caught = signal;
  // Blocked while this runs: delivered, by default, as it returns.
  if (interrupted()) raise(signal);
  errno = saved;
}

}  // namespace

void OnInterrupt(InterruptHandler handler) {
  struct sigaction now {};
  // A shell starts a program in the background with SIGINT ignored.
  if (sigaction(SIGINT, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
    return;
  interrupted = handler;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void ResumeInterrupt() {
  if (const int signal = caught.load()) raise(signal);
}

}  // namespace sys
