// The list of changes: one line on standard output for each entry a run
// cleared, from whichever thread of the walk cleared it. A list is read back
// to set the bits again, so in a file or a pipe each path is the bytes the
// program reached it by: a "?" for a character the OEM code page lacks
// would be a wildcard to attrib and to cmd, and name other entries.
#include "console/change_list.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/shown.h"
#include "console/state.h"
#include "console/streams.h"

namespace console {
namespace {

// Whole lines of count entries, ended, for a file or a pipe; or a line
// for a console.
void List(std::string_view lines, std::uint64_t count, bool shown) {
  const Writing writing(theConsole.Writes);
  if (!writing) return;
  StandardSink& out = theConsole.ToOutput;
  if (shown) {
    // A person reads it: each line at once, never after an unended echo.
    std::string line = Rendered(Shown(lines), Form::kConsole);
    line += sys::kOutputLineEnd;
    out.WriteNow(writing, *theConsole.Dialogue, line);
    return;
  }
  out.Hold(writing, lines, count);
}

}  // namespace

void FlushChangeList(const Writing& writing) {
  // The run's own thread, with no walk under way: no one holds the lock.
  theConsole.ToOutput.FlushHeld(writing);
}

void FlushChangeListAlone() { theConsole.ToOutput.FlushHeldAlone(); }

std::uint64_t LinesLacking(bool& looked) {
  looked = theConsole.List.Looked;
  return theConsole.ToOutput.Lost();
}

}  // namespace console

bool StartChangeList(bool nulEnded, bool looked) {
  using console::theConsole;
  // The dialogue leaves standard output to the list, unless it has been
  // written there already.
  if (!theConsole.Dialogue->Opened()) theConsole.Dialogue = &theConsole.ToError;
  console::ChangeList& list = theConsole.List;
  const sys::Handle handle = theConsole.ToOutput.Handle();
  list.Looked = looked;
  list.Console = handle != sys::kInvalidHandleValue && sys::IsConsole(handle);
  list.End = nulEnded ? std::string(1, '\0') : std::string(sys::kOutputLineEnd);
  theConsole.ToOutput.StartHolding(handle, list.Console);
  return list.Console;
}

void ListChange(const std::string& path) {
  using console::theConsole;
  if (theConsole.List.Console) {
    console::List(path, 1, true);
    return;
  }
  std::string line;
  line.reserve(path.size() + theConsole.List.End.size());
  (line += path) += theConsole.List.End;
  console::List(line, 1, false);
}

void AddChangeLine(ChangeLines& lines, std::string_view path,
                   std::string_view name, std::string_view delimiter) {
  using console::theConsole;
  if (theConsole.List.Console) {
    std::string line;
    line.reserve(path.size() + name.size() + delimiter.size());
    ((line += path) += name) += delimiter;
    console::List(line, 1, true);
    return;
  }
  (((lines.Bytes += path) += name) += delimiter) += theConsole.List.End;
  ++lines.Count;
  if (lines.Bytes.size() >= console::kBlock) HandChangeLines(lines);
}

void HandChangeLines(ChangeLines& lines) {
  if (lines.Bytes.empty()) return;
  console::List(lines.Bytes, lines.Count, false);
  lines.Bytes.clear();
  lines.Count = 0;
}
