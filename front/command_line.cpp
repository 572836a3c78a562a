#include "front/command_line.h"

namespace {

bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> parameters;
  std::size_t i = 0;
  auto at = [&](std::size_t k) -> unsigned char {
    return k < line.size() ? static_cast<unsigned char>(line[k]) : 0;
  };
  for (;;) {
    for (;;) {
      while (IsBlank(at(i))) ++i;
      if (at(i) == '"' && at(i + 1) == '"')
        i += 2;
      else
        break;
    }
    std::string parameter;
    while (at(i) > 32 && parameter.size() < kMaxParameterLength) {
      if (at(i) != '"') {
        parameter += static_cast<char>(at(i++));
        continue;
      }
      ++i;
      // A quoted stretch longer than the cap is cut there and the rest of it
      // skipped, so that its tail can never turn into a parameter of its own.
      while (at(i) != 0 && at(i) != '"') {
        if (parameter.size() < kMaxParameterLength)
          parameter += static_cast<char>(at(i));
        ++i;
      }
      if (at(i) == '"') ++i;
    }
    if (parameter.empty()) break;
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

std::string FolderPart(std::string_view path, std::string_view delimiters,
                       const std::bitset<256>& leadBytes) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (leadBytes[static_cast<unsigned char>(path[i])] && i + 1 < path.size()) {
      ++i;  // its trail byte is never a delimiter
      continue;
    }
    if (delimiters.find(path[i]) != std::string_view::npos) end = i + 1;
  }
  return std::string(path.substr(0, end));
}

std::string UpperCaseAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

void ReadOptions(const std::vector<std::string>& parameters, char optionChar,
                 Switches& switches) {
  for (const std::string& parameter : parameters) {
    if (parameter.empty() || parameter[0] != optionChar) continue;
    for (char c : UpperCaseAscii(parameter.substr(1))) {
      switch (c) {
        case '?': switches.HelpRequested = true; break;
        case 'N': switches.NoSubDir = true; break;
        case 'A':  // the help screen offers A=Ask
        case 'S': switches.Ask = true; break;
        case 'V': switches.Verbose = true; break;
        case 'W': switches.Wait = true; break;
        default: break;  // unknown letters are ignored
      }
    }
  }
}

std::optional<std::string> ResolveTarget(const std::string& target,
                                         std::string_view executable,
                                         bool besideExecutable,
                                         std::string_view delimiters,
                                         const std::bitset<256>& leadBytes) {
  if (target.empty() || !besideExecutable ||
      !FolderPart(target, delimiters, leadBytes).empty())
    return target;
  const std::string folder = FolderPart(executable, delimiters, leadBytes);
  // Left bare, the name would be taken from the current folder: a folder
  // the user did not mean.
  if (folder.empty()) return std::nullopt;
  return folder + target;
}
