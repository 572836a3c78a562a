#include "front/parameters.h"

#include <vector>

#include "front/command_line.h"
#include "platform/platform.h"

namespace {

const std::vector<std::string>& AllParameters() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> result{sys::GetModuleFileNameA()};
    // An empty parameter ends the list, however the list was cut.
    for (std::string& parameter : sys::GetParameters(SplitCommandLine)) {
      if (parameter.empty()) break;
      result.push_back(std::move(parameter));
    }
    return result;
  }();
  return all;
}

}  // namespace

std::size_t ParamCount() { return AllParameters().size() - 1; }

std::string Param(std::size_t index) {
  return index < AllParameters().size() ? AllParameters()[index] : "";
}

std::string ParamOrDefault(std::size_t index, const std::string& fallback) {
  if (index > ParamCount()) return fallback;
  std::string parameter = Param(index);
  if (parameter[0] == sys::kOptionChar) return fallback;
  return parameter;
}
