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

// The lines in lines, each ended by end: a name of the POSIX build may hold
// a line feed, which makes one line of a list ended by it count as more.
std::uint64_t LinesIn(std::string_view lines, std::string_view end) {
  std::uint64_t count = 0;
  for (std::size_t at = lines.find(end); at != std::string_view::npos;
       at = lines.find(end, at + end.size()))
    ++count;
  return count;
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
    if (!list.Console) list.Pending.reserve(console::kBlock * 3);
    theConsole.ListEnd = list.End;
    theConsole.ListOnConsole = list.Console;
    return list.Console;
  });
}

namespace console {
namespace {

// Whole lines, ended, for a file or a pipe; or a line for a console.
void List(std::string_view lines, bool shown) {
  const Writing writing(theConsole.Writes);
  if (!writing) return;
  theConsole.List.With([&](ChangeList& list) {
    if (list.Handle == sys::kInvalidHandleValue) return;
    const std::uint64_t count = shown ? 1 : LinesIn(lines, list.End);
    if (list.Failed) {
      list.Lacking += count;
      return;
    }
    if (shown) {
      // A person reads it: each line at once, never after an unended echo.
      std::string line(theConsole.Out.EndOpenLine(list.Handle));
      line += Rendered(Shown(lines), Form::kConsole);
      Write(list, line += sys::kOutputLineEnd, 1);
    } else {
      list.Pending += lines;
      list.PendingLines += count;
      if (list.Pending.size() >= kBlock) Flush(list);
    }
  });
}

}  // namespace
}  // namespace console

void ListChange(const std::string& path) {
  using console::theConsole;
  if (theConsole.ListOnConsole) {
    console::List(path, true);
    return;
  }
  std::string line;
  line.reserve(path.size() + theConsole.ListEnd.size());
  (line += path) += theConsole.ListEnd;
  console::List(line, false);
}

void AddChangeLine(std::string& lines, std::string_view path,
                   std::string_view name, std::string_view delimiter) {
  using console::theConsole;
  if (theConsole.ListOnConsole) {
    std::string line;
    line.reserve(path.size() + name.size() + delimiter.size());
    ((line += path) += name) += delimiter;
    console::List(line, true);
    return;
  }
  (((lines += path) += name) += delimiter) += theConsole.ListEnd;
  if (lines.size() >= console::kBlock) HandChangeLines(lines);
}

void HandChangeLines(std::string& lines) {
  if (lines.empty()) return;
  console::List(lines, false);
  lines.clear();
}
