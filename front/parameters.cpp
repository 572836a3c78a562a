#include "front/parameters.h"

#include "front/command_line.h"
#include "platform/platform.h"

const std::string& ExecutablePath() {
  static const std::string path = sys::GetModuleFileNameA();
  return path;
}

// An empty parameter is a target like any other; only the Windows command
// line, cut by its own rules, ends at one.
const std::vector<std::string>& Parameters() {
  static const std::vector<std::string> all =
      sys::GetParameters(SplitCommandLine);
  return all;
}
