// A second Windows process for the black-box tests: renames FROM to TO, as
// another user's program would while a walk is busy, and says whether the
// system let it ("moved") or not ("refused" and the error code).
#include <cstdio>

#include "platform/win32/win32_internal.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: tovrila_rename FROM TO\n", stderr);
    return 2;
  }
  if (::MoveFileExW(argv[1], argv[2], 0)) {
    std::puts("moved");
    return 0;
  }
  std::printf("refused %lu\n", ::GetLastError());
  return 1;
}
