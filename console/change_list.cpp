// The list of changes: one line on standard output for each entry a run
// cleared, from whichever thread of the walk cleared it. A list is read back
// to set the bits again, so in a file or a pipe each path is the bytes the
// program reached it by: a "?" for a character the OEM code page lacks
// would be a wildcard to attrib and to cmd, and name other entries.
#include "console/console.h"
#include "console/console_internal.h"
#include "console/state.h"

namespace console {
namespace {

// A file or a pipe gets whole lines in blocks of about this size: a call
// per line would cost a walk of 200,000 changes its time five times over.
// Small, since what the walk changed after a block that could not be
// written is in no list.
constexpr std::size_t kBlock = 4096;

// The failure recorded for IOCheck or EndRun when it fails: the list then
// takes no more lines, and the walks stop before their next
// entry, so that the run's own thread can say how many it lacks.
void Write(ChangeList& list, const std::string& bytes, std::uint64_t lines) {
  const bool written =
      list.Console ? sys::WriteToConsole(list.Handle, bytes)
                   : sys::WriteBytes(list.Handle, bytes.data(),
                                     static_cast<sys::Dword>(bytes.size()));
  if (!written) {
    theConsole.Failure.Record(sys::GetLastError(), true);
    list.Failed = true;
    list.Lacking += lines;
    theConsole.Stopping = true;
  }
}

void Flush(ChangeList& list) {
  if (list.Pending.empty() || list.Failed) return;
  Write(list, list.Pending, list.PendingLines);
  list.Pending.clear();
  list.PendingLines = 0;
}

}  // namespace

void FlushChangeList(const Writing& writing) {
  // The run's own thread, with no walk under way: no one holds the lock.
  if (writing) theConsole.List.With(Flush);
}

void FlushChangeListAlone() { Flush(theConsole.List.Alone()); }

std::uint64_t LinesLacking(bool& looked) {
  return theConsole.List.With([&](const ChangeList& list) {
    looked = list.Looked;
    return list.Lacking;
  });
}

}  // namespace console

bool StartChangeList(bool nulEnded, bool looked) {
  using console::theConsole;
  theConsole.Out.DialogueToStandardError();
  return theConsole.List.With([&](console::ChangeList& list) {
    list.Handle = sys::StandardHandle(sys::kStandardOutput);
    list.Looked = looked;
    list.Console =
        list.Handle != sys::kInvalidHandleValue && sys::IsConsole(list.Handle);
    list.End =
        nulEnded ? std::string(1, '\0') : std::string(sys::kOutputLineEnd);
    if (!list.Console) list.Pending.reserve(console::kBlock * 2);
    return list.Console;
  });
}

void ListChange(const std::string& path) {
  using console::theConsole;
  const console::Writing writing(theConsole.Writes);
  if (!writing) return;
  theConsole.List.With([&](console::ChangeList& list) {
    if (list.Handle == sys::kInvalidHandleValue) return;
    if (list.Failed) {
      ++list.Lacking;
      return;
    }
    if (list.Console) {
      // A person reads it: each line at once, never after an unended echo.
      std::string line(theConsole.Out.EndOpenLine(list.Handle));
      line += console::Rendered(Shown(path), console::Form::kConsole);
      console::Write(list, line += sys::kOutputLineEnd, 1);
    } else {
      (list.Pending += path) += list.End;
      ++list.PendingLines;
      if (list.Pending.size() >= console::kBlock) console::Flush(list);
    }
  });
}
