#include <new>

#include "console/console.h"
#include "front/run_main.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  sys::StartProcess(argc, argv);
  // Out of memory or of stack, a run ends as on a console failure: what it
  // changed stays changed, and the output held back still goes out.
  FailRunOnStackExhaustion(kOutOfMemory);
  try {
    RunMain();
  } catch (const std::bad_alloc&) {
    FailRun(kOutOfMemory);
  }
  // 2: something asked for could not be done, and a line on standard
  // error said what.
  EndRun(AnyFailureReported() ? 2 : 0);
}
