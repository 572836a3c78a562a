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

// False, the failure recorded for IOCheck or EndRun, when it failed.
bool Write(const ChangeList& list, const std::string& bytes) {
  const bool written =
      list.Console ? sys::WriteToConsole(list.Handle, bytes)
                   : sys::WriteBytes(list.Handle, bytes.data(),
                                     static_cast<sys::Dword>(bytes.size()));
  if (!written) theConsole.Failure.Record(sys::GetLastError(), true);
  return written;
}

bool Flush(ChangeList& list) {
  if (list.Pending.empty()) return true;
  const bool written = Write(list, list.Pending);
  list.Pending.clear();
  return written;
}

}  // namespace

bool FlushChangeList(const Writing& writing) {
  // Held only by a writer whose line failed, and which ends the run with
  // its lines dropped.
  return !writing || theConsole.List.WithIfFree(Flush);
}

}  // namespace console

bool StartChangeList(bool nulEnded) {
  using console::theConsole;
  theConsole.Out.DialogueToStandardError();
  return theConsole.List.With([&](console::ChangeList& list) {
    list.Handle = sys::StandardHandle(sys::kStandardOutput);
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
    bool written = true;
    if (shown) {
      // A person reads it: each line at once, never after an unended echo.
      std::string line(theConsole.Out.EndOpenLine(list.Handle));
      line += Rendered(Shown(lines), Form::kConsole);
      written = Write(list, line += sys::kOutputLineEnd);
    } else {
      list.Pending += lines;
      if (list.Pending.size() >= kBlock) written = Flush(list);
    }
    // A list with lines missing would leave its reader to set too few bits
    // again: the run ends here, as on any failure of standard output, and
    // the other threads wait to list what they cleared meanwhile.
    if (!written) IOCheck();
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
