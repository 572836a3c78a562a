// Starts the program under test with chosen standard streams and collects
// what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "program.h"

enum class Input { Bytes, Closed, Null, Unreadable };
enum class Output { Pipe, Full, Closed, ReaderGone };

struct Launch {
  std::vector<std::string> args;
  std::string input;
  Input in = Input::Bytes;
  Output out = Output::Pipe;
  bool errorClosed = false;  // standard error closed, not collected
  fs::path cwd = fs::temp_directory_path();
  std::string executable;   // empty: TheProgram().path
  std::uint64_t zeros = 0;  // zero bytes that follow input
  // Called once all input is written and taken, while standard input is
  // still open.
  std::function<void(pid_t)> whileInputOpen;
  uid_t user = static_cast<uid_t>(-1);  // run as this user; -1: as we are
  int holdInputMs = 0;  // keeps standard input open this long after input
  std::vector<std::string> environment;  // NAME=value, added to ours
  unsigned long openFiles = 0;           // soft limit of open files; 0: ours
  unsigned long openFilesHard = 0;       // both limits, as "ulimit -n"; 0: ours
  unsigned long addressSpaceKiB = 0;     // soft limits of memory; 0: ours
  unsigned long stackKiB = 0;
  // A system call that fails with ENOSYS, as on an older kernel; -1: none.
  long refusedCall = -1;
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

// Runs a copy of the program put into base/bin with args, from base/cwd, in
// the Japanese UTF-8 locale, from which Wine takes code page 932 (without it
// Wine cuts every byte of the command line to 7 bits).
Outcome RunFromBinInCodePage932(const fs::path& base,
                                const std::vector<std::string>& args);
