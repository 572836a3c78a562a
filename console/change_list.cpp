// The list of changes: one line on standard output for each entry a run
// cleared, from whichever thread of the walk cleared it. A list is read back
// to set the bits again, so in a file or a pipe each path is the bytes the
// program reached it by: a "?" for a character the OEM code page lacks
// would be a wildcard to attrib and to cmd, and name other entries.
#include <mutex>
#include <utility>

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

// Writes bytes to the list's handle; a failure is recorded for IOCheck or
// EndRun, and the walks stop before their next entry, so that the run's
// own thread can say how many entries the list lacks.
bool WriteList(sys::Handle handle, bool console, const std::string& bytes) {
  const bool written = StandardSink::Write(handle, console, bytes);
  if (!written) {
    theConsole.ToOutput.Fail(sys::GetLastError());
    theConsole.Stopping = true;
  }
  return written;
}

// Once a write failed the list takes no more lines, and counts each entry
// it lacks instead: those of the lost block, and those still held.
void MarkFailed(ChangeList& list, std::uint64_t lost) {
  list.Failed = true;
  list.Lacking += lost + list.PendingLines;
  list.Pending.clear();
  list.PendingLines = 0;
}

void Write(ChangeList& list, const std::string& bytes, std::uint64_t count) {
  if (!WriteList(list.Handle, list.Console, bytes)) MarkFailed(list, count);
}

// Where no walk runs, or none can reach the list any more: no block is
// under way, and the writer's mark is read without its lock.
void Flush(ChangeList& list) {
  if (list.Pending.empty() || list.Failed) return;
  if (!theConsole.Writer.Failed &&
      WriteList(list.Handle, false, list.Pending)) {
    list.Pending.clear();
    list.PendingLines = 0;
    return;
  }
  theConsole.Writer.Failed = true;
  MarkFailed(list, 0);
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
  // The dialogue leaves standard output to the list, unless it has been
  // written there already.
  if (!theConsole.Dialogue->Opened()) theConsole.Dialogue = &theConsole.ToError;
  return theConsole.List.With([&](console::ChangeList& list) {
    list.Handle = theConsole.ToOutput.Handle();
    list.Looked = looked;
    list.Console =
        list.Handle != sys::kInvalidHandleValue && sys::IsConsole(list.Handle);
    list.End =
        nulEnded ? std::string(1, '\0') : std::string(sys::kOutputLineEnd);
    if (!list.Console) {
      list.Pending.reserve(console::kBlock * 4);
      theConsole.Writer.Block.reserve(console::kBlock * 4);
    }
    theConsole.ListEnd = list.End;
    theConsole.ListOnConsole = list.Console;
    return list.Console;
  });
}

namespace console {
namespace {

// A full block taken out of the list, to be written by its writer alone.
// Its bytes are the writer's Block, swapped for the list's held lines:
// the two buffers take turns, so that a walk low on memory allocates none.
struct FullBlock {
  std::unique_lock<std::mutex> Writing;
  sys::Handle Handle = nullptr;
  std::uint64_t Count = 0;
};

// Takes a full block out of the list for its writer: at once where the
// writer is free; where it is busy, only once a second block has filled,
// so that the walk's threads go on meanwhile and the writer takes what
// filled when it is done. The writer's lock is taken with the list's held,
// never the other way round.
FullBlock TakeFull(ChangeList& list) {
  FullBlock block;
  if (list.Failed || list.Pending.size() < kBlock) return block;
  std::unique_lock writer(theConsole.Writer.Lock, std::try_to_lock);
  if (!writer) {
    if (list.Pending.size() < 2 * kBlock) return block;
    writer.lock();
  }
  block.Writing = std::move(writer);
  block.Handle = list.Handle;
  theConsole.Writer.Block.swap(list.Pending);
  block.Count = std::exchange(list.PendingLines, 0);
  return block;
}

// Written with the list's lock let go, so that the walk's other threads
// go on listing meanwhile; then the next block, where one filled.
void WriteBlocks(FullBlock block) {
  while (block.Writing) {
    bool written = false;
    if (!theConsole.Writer.Failed) {
      written = WriteList(block.Handle, false, theConsole.Writer.Block);
      theConsole.Writer.Failed = !written;
    }
    theConsole.Writer.Block.clear();
    block.Writing.unlock();
    block = theConsole.List.With([&](ChangeList& list) {
      if (!written) MarkFailed(list, block.Count);
      return TakeFull(list);
    });
  }
}

// Whole lines of count entries, ended, for a file or a pipe; or a line
// for a console.
void List(std::string_view lines, std::uint64_t count, bool shown) {
  const Writing writing(theConsole.Writes);
  if (!writing) return;
  FullBlock full = theConsole.List.With([&](ChangeList& list) {
    FullBlock block;
    if (list.Handle == sys::kInvalidHandleValue) return block;
    if (list.Failed) {
      list.Lacking += count;
      return block;
    }
    if (shown) {
      // A person reads it: each line at once, never after an unended echo.
      std::string line(theConsole.Dialogue->EndOpenLine(list.Handle));
      line += Rendered(Shown(lines), Form::kConsole);
      Write(list, line += sys::kOutputLineEnd, 1);
      return block;
    }
    list.Pending += lines;
    list.PendingLines += count;
    return TakeFull(list);
  });
  WriteBlocks(std::move(full));
}

}  // namespace
}  // namespace console

void ListChange(const std::string& path) {
  using console::theConsole;
  if (theConsole.ListOnConsole) {
    console::List(path, 1, true);
    return;
  }
  std::string line;
  line.reserve(path.size() + theConsole.ListEnd.size());
  (line += path) += theConsole.ListEnd;
  console::List(line, 1, false);
}

void AddChangeLine(ChangeLines& lines, std::string_view path,
                   std::string_view name, std::string_view delimiter) {
  using console::theConsole;
  if (theConsole.ListOnConsole) {
    std::string line;
    line.reserve(path.size() + name.size() + delimiter.size());
    ((line += path) += name) += delimiter;
    console::List(line, 1, true);
    return;
  }
  (((lines.Bytes += path) += name) += delimiter) += theConsole.ListEnd;
  ++lines.Count;
  if (lines.Bytes.size() >= console::kBlock) HandChangeLines(lines);
}

void HandChangeLines(ChangeLines& lines) {
  if (lines.Bytes.empty()) return;
  console::List(lines.Bytes, lines.Count, false);
  lines.Bytes.clear();
  lines.Count = 0;
}
