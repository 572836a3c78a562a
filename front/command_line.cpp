#include "front/command_line.h"

namespace {

bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }

// Whether a control byte other than the tab stands before a further
// parameter's bytes, up to the line's first NUL.
bool ControlBeforeParameter(std::string_view line) {
  const std::size_t end = line.find('\0');
  if (end != std::string_view::npos) line = line.substr(0, end);
  std::size_t last = line.size();
  while (last > 0 && IsBlank(static_cast<unsigned char>(line[last - 1])))
    --last;
  for (std::size_t i = 0; i < last; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 32 && c != '\t') return true;
  }
  return false;
}

// Whether the quote at quote follows an odd run of backslashes: the C
// runtime's escape for a quote within a parameter.
bool IsEscapedQuote(std::string_view line, std::size_t quote) {
  std::size_t run = 0;
  while (run < quote && line[quote - 1 - run] == '\\') ++run;
  return run % 2 == 1;
}

}  // namespace

SplitLine SplitCommandLine(std::string_view line) {
  SplitLine split;
  std::size_t i = 0;
  auto at = [&](std::size_t k) -> unsigned char {
    return k < line.size() ? static_cast<unsigned char>(line[k]) : 0;
  };
  // The whole line is read before its verdict, so that a line whose quotes
  // do not pair up is called that, whatever else it holds.
  bool unpaired = false;
  bool ambiguous = false;
  int escapesTaken = 0;
  while (!unpaired) {
    for (;;) {
      while (IsBlank(at(i))) ++i;
      if (at(i) == '"' && at(i + 1) == '"')
        i += 2;
      else
        break;
    }
    const std::size_t start = i;
    std::string parameter;
    while (at(i) > 32 && parameter.size() < kMaxParameterLength) {
      if (at(i) != '"') {
        parameter += static_cast<char>(at(i++));
        continue;
      }
      const std::size_t open = i++;
      if (IsEscapedQuote(line, open)) ambiguous = true;
      // A quoted stretch longer than the cap is cut there and the rest of it
      // skipped, so that its tail can never turn into a parameter of its own.
      while (at(i) != 0 && at(i) != '"') {
        if (parameter.size() < kMaxParameterLength)
          parameter += static_cast<char>(at(i));
        ++i;
      }
      if (at(i) != '"') {
        unpaired = true;
        break;
      }
      const bool escaped = IsEscapedQuote(line, i++);
      if (escaped && (++escapesTaken > 1 || open != start ||
                      (at(i) != 0 && !IsBlank(at(i)))))
        ambiguous = true;
    }
    if (parameter.empty()) break;
    split.Parameters.push_back(std::move(parameter));
  }
  const bool control = ControlBeforeParameter(line);
  if (unpaired || control || ambiguous) {
    split.Parameters.clear();
    split.Fault = unpaired  ? LineFault::kQuotesUnpaired
                  : control ? LineFault::kControlByte
                            : LineFault::kAmbiguousEscape;
  }
  return split;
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

namespace {

// The first letter that means nothing, as given; 0 when there is none.
char ReadLetters(std::string_view letters, Switches& switches) {
  const std::string upper = UpperCaseAscii(std::string(letters));
  char unknown = 0;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    switch (upper[i]) {
      case '?': switches.HelpRequested = true; break;
      case 'N': switches.NoSubDir = true; break;
      case 'A':  // the help screen offers A=Ask
      case 'S': switches.Ask = true; break;
      case 'V': switches.Verbose = true; break;
      case 'W': switches.Wait = true; break;
      case 'H': switches.Hidden = true; break;
      case 'C': switches.Changes = true; break;
      case 'L': switches.ListOnly = true; break;
      case 'U': switches.Undo = true; break;
      default:
        if (!unknown) unknown = letters[i];
        break;
    }
  }
  return unknown;
}

// A long option such as "--verbose"; false for one the program lacks.
bool ReadLongOption(std::string_view option, Request& request) {
  Switches& switches = request.Chosen;
  if (option == "--ask")
    switches.Ask = true;
  else if (option == "--no-subdirs")
    switches.NoSubDir = true;
  else if (option == "--verbose")
    switches.Verbose = true;
  else if (option == "--wait")
    switches.Wait = true;
  else if (option == "--hidden")
    switches.Hidden = true;
  else if (option == "--changes")
    switches.Changes = true;
  else if (option == "--null")
    switches.Changes = switches.NulEnded = true;
  else if (option == "--dry-run")
    switches.ListOnly = true;
  else if (option == "--undo")
    switches.Undo = true;
  else if (option == "--preserve-root")
    switches.NoPreserveRoot = false;
  else if (option == "--no-preserve-root")
    switches.NoPreserveRoot = true;
  else if (option == "--help")
    request.Purpose = Request::Kind::Help;
  else if (option == "--version")
    request.Purpose = Request::Kind::Version;
  else
    return false;
  return true;
}

}  // namespace

Request ReadCommandLine(const std::vector<std::string>& parameters,
                        char optionChar, bool optionsAnywhere) {
  Request request;
  auto isOption = [&](const std::string& parameter) {
    return !parameter.empty() && parameter[0] == optionChar;
  };
  if (!optionsAnywhere) {
    // The help screen follows, and no switch changes it; but for U, which
    // a shortcut puts before the list dropped onto it.
    if (!parameters.empty() && isOption(parameters[0])) {
      Switches first;
      ReadLetters(std::string_view(parameters[0]).substr(1), first);
      if (!first.Undo) return request;
    }
    for (const std::string& parameter : parameters) {
      if (isOption(parameter))
        ReadLetters(std::string_view(parameter).substr(1), request.Chosen);
      else
        request.Targets.push_back(parameter);
    }
    return request;
  }
  bool optionsEnded = false;
  // Where "-" alone stood before "--": with U, standard input; without,
  // nothing, as ever.
  std::vector<std::size_t> dashes;
  for (const std::string& parameter : parameters) {
    if (optionsEnded || !isOption(parameter) || parameter.size() == 1) {
      if (!optionsEnded && parameter.size() == 1 && isOption(parameter))
        dashes.push_back(request.Targets.size());
      request.Targets.push_back(parameter);
    } else if (parameter.size() == 2 && parameter[1] == optionChar) {
      optionsEnded = true;
    } else if (parameter.size() > 2 && parameter[1] == optionChar) {
      if (!ReadLongOption(parameter, request)) {
        request.Purpose = Request::Kind::UnknownOption;
        request.UnknownOption = parameter;
      }
      if (request.Purpose != Request::Kind::Run) return request;
    } else if (const char unknown = ReadLetters(
                   std::string_view(parameter).substr(1), request.Chosen)) {
      request.Purpose = Request::Kind::UnknownOption;
      request.UnknownOption = {optionChar, unknown};
      return request;
    } else if (request.Chosen.HelpRequested) {
      request.Purpose = Request::Kind::Help;
      return request;
    }
  }
  if (!request.Chosen.Undo)
    for (auto at = dashes.rbegin(); at != dashes.rend(); ++at)
      request.Targets.erase(request.Targets.begin() +
                            static_cast<std::ptrdiff_t>(*at));
  // A script whose variable came out empty, or a glob that matched nothing
  // and was dropped, would otherwise end as if all went well.
  if (request.Targets.empty()) {
    request.Purpose = Request::Kind::NoTarget;
    return request;
  }
  // An undo walks no folder, so a switch of the walk would be lost without
  // a word; and a list on standard input leaves it no answer to read.
  const Switches& chosen = request.Chosen;
  const bool fromInput = !dashes.empty();
  const char* lost = !chosen.Undo              ? nullptr
                     : chosen.NoSubDir         ? "n"
                     : chosen.Hidden           ? "H"
                     : fromInput && chosen.Ask ? "s"
                                               : nullptr;
  if (lost) {
    request.Purpose = Request::Kind::NotWithUndo;
    request.UnknownOption = std::string(1, optionChar) + lost;
  }
  return request;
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
