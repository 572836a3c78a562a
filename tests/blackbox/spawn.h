// Starts the program under test with chosen standard streams and collects
// what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

#include "program.h"

enum class Input { Bytes, Closed, Null };
enum class Output { Pipe, Full, Closed, ReaderGone };

struct Launch {
  std::vector<std::string> args;
  std::string input;
  Input in = Input::Bytes;
  Output out = Output::Pipe;
  fs::path cwd = fs::temp_directory_path();
  std::string executable;  // empty: TheProgram().path
};

struct Outcome {
  int exitCode = -1;  // -1 when it did not exit by itself
  int signal = 0;
  bool timedOut = false;
  std::string output;
};

Outcome RunProgram(const Launch& launch);
