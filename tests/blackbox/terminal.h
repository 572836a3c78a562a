// The program under test on a terminal of its own, and what its user sees
// there. The POSIX build runs on a pseudo terminal. Tovrila.exe runs under
// Wine started on one: Wine then gives it a real console and draws that
// console's screen on the terminal, in UTF-8 with cursor controls, so what
// the terminal shows is what the console shows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "program.h"

// Once the screen shows text (for the nth time, when earlier steps waited
// for the same text), keys are typed: "\r" is the RETURN key.
struct Typing {
  std::string once;
  std::string keys;
  // Then the window is made this wide, as a user drags its edge; 0: not.
  unsigned short columns = 0;
  // Keys that the terminal makes a signal of, such as Ctrl-C, whatever
  // mode it is in: typed without waiting for the program to read.
  bool anyMode = false;
};

struct TerminalLaunch {
  std::vector<std::string> args;
  std::vector<Typing> typing;
  // Windows: started from a command prompt (cmd /c), which then shares its
  // console, rather than alone in a console of its own as by a drop.
  bool prompt = false;
  // Windows: the console's code page, set with chcp at that prompt (so it
  // implies prompt); 0: the one Wine gives the console.
  unsigned codePage = 0;
  // Standard output to a pipe, collected apart, while standard input and
  // standard error stay on the terminal.
  bool outputToPipe = false;
  fs::path cwd = fs::temp_directory_path();
  std::vector<std::string> environment;  // NAME=value, added to ours
  // Each listing of these folders held back this long by strace, in the
  // system call that reads it: a walk of a chain of them, each found in
  // the listing of the one before, lasts at least their number times as
  // long in the program's own clock, however fast the machine. Needs
  // Strace().
  std::vector<fs::path> slowFolders;
  std::chrono::milliseconds listingDelay{0};
  // The calls held back so: with "read,pread64" instead each read of a
  // file named in slowFolders, such as the list that U reads.
  std::string slowCalls = "getdents64";
  // Only every this many of them in each thread, counted from its first:
  // with 2, one of each listing of a small folder, which is a call that
  // returns its entries and one that finds its end.
  unsigned slowEvery = 1;
  unsigned short columns = 200;
  unsigned short rows = 50;
};

struct TerminalOutcome {
  int exitCode = -1;  // -1 when it did not exit by itself
  int signal = 0;
  bool timedOut = false;
  std::string waitingFor;  // on a time-out, the text the typing waited for
  // On a time-out: which wait it was, and every process that still held
  // the terminal then, with its state. Also written to standard error.
  std::string stuck;
  std::string bytes;  // all the terminal got
  // Where the window was made narrower or wider: the size of bytes then,
  // and its new width.
  std::vector<std::pair<std::size_t, unsigned short>> resizes;
  std::string screen;  // Screen(bytes), at the first width
  std::string output;  // what the pipe got, with outputToPipe
};

TerminalOutcome RunOnTerminal(const TerminalLaunch& launch);

// What a terminal of that size shows after bytes: every line that was on
// it, scrolled off or not, each without its trailing blanks and ended with
// "\n", blank lines at the end left out. Cursor movements, erasing, colours
// and modes are followed or passed over as a terminal does; any other
// control shows in caret notation ("^G"), and a sequence the model does not
// know as its bytes after "^[", so that a test sees them.
std::string Screen(std::string_view bytes, unsigned columns, unsigned rows);
// The lines a terminal that reflows them, as most do, shows after the
// outcome's bytes and resizes, begun columns wide: each line as it was
// written, the rows it wrapped onto joined, without its trailing blanks.
std::vector<std::string> ReflowedLines(const TerminalOutcome& outcome,
                                       unsigned columns, unsigned rows);
