// The list of changes: one line on standard output for each entry a run
// cleared, from whichever thread of the walk cleared it. A list is read back
// to set the bits again, so in a file or a pipe each path is the bytes the
// program reached it by: a "?" for a character the OEM code page lacks
// would be a wildcard to attrib and to cmd, and name other entries.
#include <mutex>

#include "console/console.h"
#include "console/console_internal.h"

namespace {

struct ChangeList {
  std::mutex lock;  // one line at a time, so that lines never mix
  sys::Handle handle = nullptr;
  bool console = false;
  std::string end;  // what ends a line in a file or a pipe
};

ChangeList list;

}  // namespace

bool StartChangeList(bool nulEnded) {
  console::DialogueToStandardError();
  list.handle = sys::GetStdHandle(sys::kStdOutputHandle);
  sys::Dword mode = 0;
  list.console = list.handle != sys::kInvalidHandleValue &&
                 sys::GetConsoleMode(list.handle, mode);
  list.end = nulEnded ? std::string(1, '\0') : std::string(sys::kOutputLineEnd);
  return list.console;
}

void ListChange(const std::string& path) {
  std::string line;
  if (list.console) {
    line = console::Rendered(Shown(path), console::Form::kConsole);
    line += sys::kOutputLineEnd;
  } else {
    line.reserve(path.size() + list.end.size());
    (line = path) += list.end;
  }
  std::lock_guard lock(list.lock);
  if (list.console) line.insert(0, console::EndOpenLine(list.handle));
  const bool written =
      list.handle != sys::kInvalidHandleValue &&
      (list.console ? sys::WriteConsoleW(list.handle, line)
                    : sys::WriteFile(list.handle, line.data(),
                                     static_cast<sys::Dword>(line.size())));
  // A list with a line missing would leave its reader to set too few bits
  // again: the run ends here, as on any failure of standard output.
  if (!written) {
    console::RecordOutputError(sys::GetLastError());
    IOCheck();
  }
}
