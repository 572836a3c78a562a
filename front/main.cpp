#include "console/console.h"
#include "front/run_main.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  sys::StartProcess(argc, argv);
  RunMain();
  EndRun(0);
}
