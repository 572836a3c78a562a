// An interrupt on POSIX: SIGINT, SIGTERM or SIGHUP. The run ends by raising
// the first of them again with its default action, so that it ends as it
// would have without a handler. A second Ctrl-C, typed at the terminal,
// does so at once; a second signal from a process changes nothing, since
// timeout, and the shell for a job's process group, send one twice.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

InterruptHandler interrupted = nullptr;
// The first interrupt that came; read by the run's thread as it ends.
std::atomic<int> caught = 0;
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int signal, siginfo_t* info, void*) {
  const int saved = errno;
  int none = 0;
  if (caught.compare_exchange_strong(none, signal)) {
    interrupted();
  } else if (signal == SIGINT && info->si_code == SI_KERNEL) {
    // The terminal's: blocked while this runs, delivered as it returns.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
  }
  errno = saved;
}

}  // namespace

void OnInterrupt(InterruptHandler handler) {
  interrupted = handler;
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  // One handler at a time, whichever of them came.
  sigemptyset(&action.sa_mask);
  for (int signal : kInterrupts) sigaddset(&action.sa_mask, signal);
  for (int signal : kInterrupts) {
    struct sigaction now {};
    // nohup, and a shell's background job, start a program with them
    // ignored.
    if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
      continue;
    sigaction(signal, &action, nullptr);
  }
}

void InterruptBreaksWaits(bool breaks) {
  sigset_t set, before;
  sigemptyset(&set);
  for (int signal : kInterrupts) sigaddset(&set, signal);
  // None may come between the look and the change: a second Ctrl-C that
  // came first has reset its handler, which must stay so.
  pthread_sigmask(SIG_BLOCK, &set, &before);
  for (int signal : kInterrupts) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) != 0 || !(now.sa_flags & SA_SIGINFO) ||
        now.sa_sigaction != OnSignal)
      continue;
    now.sa_flags =
        breaks ? now.sa_flags & ~SA_RESTART : now.sa_flags | SA_RESTART;
    sigaction(signal, &now, nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool Interrupted() { return caught.load() != 0; }

void EndAsInterrupted() {
  const int signal = caught.load();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
  // In the handler itself the signal is blocked until now.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  _exit(128 + signal);
}

}  // namespace sys
