#include "front/parameters.h"

#include "platform/platform.h"

const std::string& ExecutablePath() {
  static const std::string path = sys::ExecutablePath();
  return path;
}

namespace {

// An empty parameter is a target like any other; only the Windows command
// line, cut by its own rules, ends at one. The POSIX arguments need no
// cutting, and have no fault.
const SplitLine& CommandLine() {
  static const SplitLine line = [] {
    SplitLine read;
    read.Parameters = sys::GetParameters([&read](std::string_view text) {
      read = SplitCommandLine(text);
      return read.Parameters;
    });
    return read;
  }();
  return line;
}

}  // namespace

const std::vector<std::string>& Parameters() {
  return CommandLine().Parameters;
}

LineFault CommandLineFault() { return CommandLine().Fault; }
