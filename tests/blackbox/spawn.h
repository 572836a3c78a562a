// Starts the program under test with chosen standard streams and collects
// what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "program.h"

enum class Input { Bytes, Closed, Null, Unreadable };
// ReadOnly: open, but only for reading.
enum class Output { Pipe, Full, Closed, ReaderGone, ReadOnly };

struct Launch {
  std::vector<std::string> args;
  std::string input;
  Input in = Input::Bytes;
  Output out = Output::Pipe;
  bool errorClosed = false;  // standard error closed, not collected
  // Standard error on the pipe of standard output, as "2>&1 |" gives it:
  // what both carry comes in Outcome::output, in the order written.
  bool errorToOutput = false;
  fs::path cwd = fs::temp_directory_path();
  std::string executable;   // empty: TheProgram().path
  std::uint64_t zeros = 0;  // zero bytes that follow input
  // Called once all input is written and taken, while standard input is
  // still open.
  std::function<void(pid_t)> whileInputOpen;
  // Called before any input is written, once the program (or under Wine the
  // process it runs in) waits in a read of standard input, as for an answer.
  std::function<void()> whenReading;
  // Run as this user, and group of the same id; -1: as we are. Under Wine
  // only the user of RunAsStranger, whose prefix the run is then given.
  uid_t user = static_cast<uid_t>(-1);
  // Keeps standard input open this long after input, counted from when
  // the output holds holdFromOutput bytes.
  int holdInputMs = 0;
  std::size_t holdFromOutput = 0;
  // Where set, standard output is not read until the program is held on a
  // full pipe, in the middle of its echo; then this is called, and the run
  // goes on.
  std::function<void()> whileOutputFull;
  std::vector<std::string> environment;  // NAME=value, set over ours
  unsigned long openFiles = 0;           // soft limit of open files; 0: ours
  unsigned long openFilesHard = 0;       // both limits, as "ulimit -n"; 0: ours
  unsigned long addressSpaceKiB = 0;     // soft limits of memory; 0: ours
  unsigned long stackKiB = 0;
  // A system call that fails with ENOSYS, as on an older kernel; -1: none.
  long refusedCall = -1;
  // How long the run may take before it is killed as hung.
  std::chrono::seconds timeout{120};
};

struct Outcome {
  int exitCode = -1;  // -1 when it did not exit by itself
  int signal = 0;
  bool timedOut = false;
  std::string output;
  std::string outputWhileHeld;  // what came before standard input closed
  std::string errors;           // standard error, for failure messages
};

Outcome RunProgram(const Launch& launch);

// The unprivileged user RunAsStranger runs as: a user id of no account,
// under Wine the owner of the run's prefix for it (Program::wineUserPrefix),
// elsewhere one of this process's own. -1, and why in why, where the tests
// cannot start the program as another user (they do not run as root, or no
// such prefix was made).
uid_t Stranger(std::string* why = nullptr);
// Runs launch as the Stranger(), who owns nothing but folder and what it
// holds, which are given to that user for the run, but for the entries of
// keptByRoot (relative to folder), and back to root after it. Under Wine
// one such run at a time on this machine, so that the user never owns two
// cases' trees at once. A case whose fault could reach past its own tree,
// or that is about rights, runs so. Without a Stranger() the outcome is
// that of a program that did not start, with why in errors.
Outcome RunAsStranger(const fs::path& folder, Launch launch,
                      const std::vector<std::string>& keptByRoot = {});

// Runs a copy of the program put into base/bin with args, from base/cwd, in
// the Japanese UTF-8 locale, from which Wine takes code page 932 (without it
// Wine cuts every byte of the command line to 7 bits).
Outcome RunFromBinInCodePage932(const fs::path& base,
                                const std::vector<std::string>& args);
