// Ctrl-C and Ctrl-Break on Windows: the handler runs on a thread of its
// own, and returning FALSE leaves the event to the default handling, which
// ends the process.
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

InterruptHandler interrupted = nullptr;
HANDLE resumed = nullptr;

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (!interrupted()) WaitForSingleObject(resumed, INFINITE);
  return FALSE;
}

}  // namespace

void OnInterrupt(InterruptHandler handler) {
  interrupted = handler;
  resumed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (resumed) SetConsoleCtrlHandler(OnControl, TRUE);
}

void ResumeInterrupt() { SetEvent(resumed); }

}  // namespace sys
