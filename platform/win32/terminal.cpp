/*
 * Gives 0 columns for a handle GetConsoleMode refuses, and 80 for a console whose window cannot be
 * measured.
 */
#include "platform/win32/win32_internal.h"

namespace sys {

unsigned TerminalColumns(Handle file) {
  DWORD mode;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (file == INVALID_HANDLE_VALUE || !::GetConsoleMode(file, &mode)) return 0;
  if (!::GetConsoleScreenBufferInfo(file, &info) ||
      info.srWindow.Right < info.srWindow.Left)
    return 80;
  // Both edges are inclusive: 0 to 79 makes 80.
  return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace sys
