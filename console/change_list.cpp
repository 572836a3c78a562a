// The list of changes: one line on standard output for each entry a run
// cleared, from whichever thread of the walk cleared it. A list is read back
// to set the bits again, so in a file or a pipe each path is the bytes the
// program reached it by: a "?" for a character the OEM code page lacks
// would be a wildcard to attrib and to cmd, and name other entries.
#include <mutex>

#include "console/console.h"
#include "console/console_internal.h"

namespace {

// A file or a pipe gets whole lines in blocks of about this size: a call
// per line would cost a walk of 200,000 changes its time five times over.
// Small, since what the walk changed after a block that could not be
// written is in no list.
constexpr std::size_t kBlock = 4096;

struct ChangeList {
  std::mutex Lock;  // one line at a time, so that lines never mix
  sys::Handle Handle = nullptr;
  bool Console = false;
  std::string End;      // what ends a line in a file or a pipe
  std::string Pending;  // whole lines not yet written there
};

ChangeList list;

// Counted in console::writing, which FailRun waits for.
struct Writing {
  Writing() { ++console::writing; }
  ~Writing() { --console::writing; }
};

// False, the failure recorded for IOCheck or EndRun, when it failed.
bool Write(const std::string& bytes) {
  const bool written =
      list.Console ? sys::WriteToConsole(list.Handle, bytes)
                   : sys::WriteBytes(list.Handle, bytes.data(),
                                     static_cast<sys::Dword>(bytes.size()));
  if (!written) console::RecordOutputError(sys::GetLastError());
  return written;
}

}  // namespace

namespace console {

bool FlushChangeList() {
  if (list.Pending.empty()) return true;
  const bool written = Write(list.Pending);
  list.Pending.clear();
  return written;
}

}  // namespace console

bool StartChangeList(bool nulEnded) {
  console::DialogueToStandardError();
  list.Handle = sys::StandardHandle(sys::kStandardOutput);
  list.Console =
      list.Handle != sys::kInvalidHandleValue && sys::IsConsole(list.Handle);
  list.End = nulEnded ? std::string(1, '\0') : std::string(sys::kOutputLineEnd);
  if (!list.Console) list.Pending.reserve(kBlock * 2);
  return list.Console;
}

void ListChange(const std::string& path) {
  const Writing writing;
  if (console::ending || list.Handle == sys::kInvalidHandleValue) return;
  std::string line;
  if (list.Console) {
    line = console::Rendered(Shown(path), console::Form::kConsole);
    line += sys::kOutputLineEnd;
  }
  std::lock_guard lock(list.Lock);
  bool written = true;
  if (list.Console) {
    // A person reads it: each line at once, never after an unended echo.
    written = Write(line.insert(0, console::EndOpenLine(list.Handle)));
  } else {
    (list.Pending += path) += list.End;
    if (list.Pending.size() >= kBlock) written = console::FlushChangeList();
  }
  // A list with lines missing would leave its reader to set too few bits
  // again: the run ends here, as on any failure of standard output.
  if (!written) IOCheck();
}
