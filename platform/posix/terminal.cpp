#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>

#include "platform/posix/posix_internal.h"

namespace sys {

unsigned TerminalColumns(Handle file) {
  if (file == kInvalidHandleValue) return 0;
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(file));
  if (!isatty(fd)) return 0;
  struct winsize size {};
  // A terminal that does not tell its size is taken to be the usual one.
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

}  // namespace sys
