// An interrupt on Windows: Ctrl-C, Ctrl-Break or the closing of the console
// window. The handler runs on a thread of its own; returning FALSE leaves
// the event to the default handling, which ends the process.
#include <atomic>

#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

// What a process ended by Ctrl-C ends with.
constexpr DWORD kControlCExit = 0xC000013A;

InterruptHandler interrupted = nullptr;
std::atomic<bool> caught = false;

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT)
    return FALSE;
  // The second ends the process at once.
  if (caught.exchange(true)) return FALSE;
  interrupted();
  // A closed window's process ends as this returns: the run's thread, which
  // ends it itself, has the seconds Windows gives it.
  if (event == CTRL_CLOSE_EVENT) ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void OnInterrupt(InterruptHandler handler) {
  interrupted = handler;
  // A process started with Ctrl-C ignored gets no such event.
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

// The handler runs on a thread of its own, whatever the run's thread waits
// for.
void InterruptBreaksWaits(bool) {}

bool Interrupted() { return caught.load(); }

void EndAsInterrupted() { ::ExitProcess(kControlCExit); }

}  // namespace sys
