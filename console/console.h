// The console: every text on its way out goes to a console as the
// characters it holds, and to a file or a pipe in the OEM code page; the
// only input is one answer line and the pause's line. A failure of any of
// these ends the run (see IOCheck), so none of them reports one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/locked.h"
#include "platform/platform.h"

// A text to be shown: the program's own UTF-8, with the names of the tree
// or of a target in it (from Shown) marked, so that each name can be shown
// safely in the form the output takes.
class Text {
 public:
  Text() = default;
  Text(std::string_view own) : Bytes(own) {}
  Text(const std::string& own) : Bytes(own) {}
  Text(const char* own) : Bytes(own) {}

  Text& operator+=(const Text& more);
  friend Text operator+(Text text, const Text& more) { return text += more; }

  bool empty() const { return Bytes.empty(); }
  const std::string& bytes() const { return Bytes; }
  // The names' places in bytes(), [begin, end), in order.
  const std::vector<std::pair<std::size_t, std::size_t>>& names() const {
    return Names;
  }

 private:
  friend Text Shown(std::string_view name);
  std::string Bytes;
  std::vector<std::pair<std::size_t, std::size_t>> Names;
};

// A name of the tree or a target, as a text to show: anyone who can write
// to the tree chooses it, so each of its characters that is a control where
// it is shown (C0, DEL and C1, the Unicode direction controls, a byte of
// invalid UTF-8, or what the conversion for a file makes a control byte of)
// is shown as "?".
Text Shown(std::string_view name);

// Standard output: written through to a console, held back in blocks for
// anything else.
void WriteOem(const Text& text);
// WriteOem(Text(own) + Shown(name)), without building that text: the echo
// writes one for every entry.
void WriteOem(std::string_view own, std::string_view name);
void WriteOemLine(const Text& text);
void NewLineWriteOem(const Text& text);
// A line end where the last text on standard output's stream left its line
// unended, as the echo does: what follows starts a line of its own.
void EndOpenLine();

std::string ReadAnswer();
void WaitForReturn();

// Writes text as one line on standard error and marks the run as failed;
// on a screen that standard output shares, never on the same line as an
// unfinished echo.
void ReportFailureLine(const Text& text);
// what + the name shown safely + ": " + the German text for code.
void ReportFailure(const std::string& what, const std::string& name,
                   sys::Dword code);
// A note for the user that is no failure: one line on standard error,
// whatever standard error is, after all that standard output still holds
// back, the list above all, so that a log of both ends with it. True when
// it went to a console or terminal.
bool WriteNoteLine(const Text& text);
// The failure lines written so far.
std::uint64_t FailuresReported();
inline bool AnyFailureReported() { return FailuresReported() != 0; }

// A terminal or console on which a status line is drawn in place. The
// run's is standard error (ErrorTerminal()); a test draws on one of its own.
// The status line and the notes are for a user who watches: they are drawn
// only on a terminal, and files and pipes get none of them.
class StatusTerminal {
 public:
  virtual ~StatusTerminal() = default;
  // Its width in characters; 0 where it is no terminal: nothing is drawn.
  virtual unsigned Columns() = 0;
  // Writes bytes, a text in its console form, with one call; status: they
  // leave a status line on it, its line unended.
  virtual void Write(const std::string& bytes, bool status) = 0;

  // Shows text as the status line, in place of the one before, cut to the
  // width; a line written to standard error meanwhile takes its place.
  // Where the width changed since the last one, the terminal may have
  // reflowed that: it is left as it stands, and text starts a line below.
  void Show(const std::string& text);
  // Takes the status line off the screen.
  void Clear();
  // Writes text as a line of its own, in place of the status line if one
  // is shown; no failure. Whether it was written.
  bool WriteLine(const Text& text);

 protected:
  struct Screen {
    std::size_t Shown = 0;  // characters of the status line on it
    unsigned Width = 0;     // the width it was drawn for
  };
  // What takes the status line off the screen, or where the width changed
  // leaves it behind a line end; the lock held.
  std::string Unshown(Screen& screen);
  console::Locked<Screen> Drawn;
};

// Standard error's; an interrupted run ends its status line before it
// ends.
StatusTerminal& ErrorTerminal();

// The list of changes, which standard output carries alone from now on: the
// question, the pause and the echo go to standard error. A file or a pipe
// gets each path as it is, ended by a line end or, with nulEnded, by NUL; a
// console gets it shown as every name is, on a line of its own. True when
// the list goes to a console. looked: its entries are what a look (L)
// would change, not changes.
bool StartChangeList(bool nulEnded, bool looked = false);
// One line of the list for path, written whole, from any thread.
void ListChange(const std::string& path);

// The lines of one thread of a walk, gathered in lines and handed to the
// list a few at a time: a lock taken for every line, by every thread, would
// cost a walk of 200,000 changes as much again. Each line is handed over
// whole, and all of them by the time HandChangeLines returns; a console
// gets each line at once. AddChangeLine adds path + name + delimiter (a
// folder's), and hands a block's worth over at once.
// Count is that of the entries, not of line ends: a name of the POSIX
// build may hold a line feed.
struct ChangeLines {
  std::string Bytes;
  std::uint64_t Count = 0;
};
void AddChangeLine(ChangeLines& lines, std::string_view path,
                   std::string_view name = {}, std::string_view delimiter = {});
void HandChangeLines(ChangeLines& lines);
// From here on an interrupt stops the run: see EndRunIfStopping.
void StopRunOnInterrupt();
// Whether the walks are to stop before their next entry, on every thread:
// the run was interrupted, or its list can no longer be written.
bool RunStopping();
// For the run's own thread, where no walk runs: ends a run that is to
// stop. After an interrupt the output held back is written, the list's
// last lines with it, the status line is ended, and the process ends as
// the interrupt would have ended it; after a list that could not be
// written, as IOCheck ends a run, its line saying how many entries the
// list lacks. Nothing otherwise.
void EndRunIfStopping();
// Where a list will be written and standard output cannot take one (it is
// closed, or open only for reading), the run ends as when standard output
// fails, before anything is looked at: exit code 1, and the line on
// standard error.
void CheckListOutput(bool listWillBeWritten);

// Takes the failure path when a console step has failed since the last check:
// a report on standard output, or on standard error when standard output is
// what failed; pending output written; exit code 1.
void IOCheck();

// The report of a run out of memory or stack.
inline constexpr const char* kOutOfMemory = "Nicht genug Speicher";

// The failure path for a run that cannot go on (report is plain ASCII): the
// output still pending, then report on a line of its own (on standard error
// when standard output fails), exit code 1. Allocates nothing, so it serves
// a run that is out of memory, and calls nothing that a signal handler may
// not. The first call ends the run: a thread that comes second, or reports
// a failure after it, writes nothing.
[[noreturn]] void FailRun(const char* report);

// Takes FailRun(report) when the stack runs out.
void FailRunOnStackExhaustion(const char* report);

// Ends the process with exitCode after writing what is still pending; with
// exit code 1, and a line on standard error, when that last write fails.
[[noreturn]] void EndRun(unsigned exitCode);
