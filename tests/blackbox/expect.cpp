/*
 * Turns the placeholder texts of the test tables into the exact arguments, input and output of one
 * run, and compares them with what the program wrote. ForEachPart cuts a text into literals and
 * placeholders, and a callback gives each part its value, for the most part through ExpandPart.
 * The Match functions return an empty string when all agrees and otherwise a printable account of
 * the difference, so a test compares their result with "". Expected echoes are read from the
 * folders themselves when the match runs, so the tree must still hold the entries the program
 * listed.
 */
#include "expect.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>

#include "program.h"
#include "spawn.h"

namespace {

// Replaces every {NAME:arg} or {NAME} through expand(name, arg).
template <typename Expand>
void ForEachPart(const std::string& text, Expand expand) {
  // Literals reach expand with an empty name: "a{P:T}b" gives ("", "a"), ("P", "T"), ("", "b").
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t open = text.find('{', i);
    // With no '{' left, close becomes npos too, so one test below covers both that and a brace
    // never closed; the rest then counts as literal text.
    std::size_t close = open == std::string::npos ? open : text.find('}', open);
    if (close == std::string::npos) {
      expand("", text.substr(i));
      return;
    }
    if (open > i) expand("", text.substr(i, open - i));
    std::string inner = text.substr(open + 1, close - open - 1);
    // Only the first colon separates, so an argument may hold further ones.
    std::size_t colon = inner.find(':');
    if (colon == std::string::npos)
      expand(inner, "");
    else
      expand(inner.substr(0, colon), inner.substr(colon + 1));
    i = close + 1;
  }
}

// One part of a text: a literal (empty name) or a placeholder.
std::string ExpandPart(TreeTest& tree, const std::string& name,
                       const std::string& arg) {
  if (name.empty()) return arg;
  if (name == "P") return tree.Host(arg);
  if (name == "D") return std::string(1, HostDelimiter());
  // The option character the program under test does not use by default here: "-" where
  // OptionChar() is '/', otherwise "/".
  if (name == "X") return OptionChar() == '/' ? "-" : "/";
  if (name == "NL" || name == "RET") return LineEnd();
  if (name == "BARE") return BareTarget(arg);
  if (name == "HELP") return HelpScreen();
  if (name == "PAUSE") return LineEnd() + "RETURN-Taste ";
  if (name == "NOTE")
    return "1 versteckter oder System-Ordner nicht durchsucht (" +
           tree.Host(arg) + "); " + std::string(1, OptionChar()) +
           "H durchsucht auch sie";
  if (name == "ASK")
    return "Aus " + tree.Host(arg) + " und allen Unterverzeichnissen" +
           LineEnd() + "entfernen ??  (J/N) ";
  // Fails the test but lets it run on. LS and LR end here too unless MatchOutput handles them
  // first, so they belong in expected output only.
  ADD_FAILURE() << "unknown placeholder {" << name << "}";
  return "";
}

std::string ExpandText(TreeTest& tree, const std::string& text) {
  std::string out;
  ForEachPart(text, [&](const std::string& name, const std::string& arg) {
    out += ExpandPart(tree, name, arg);
  });
  return out;
}

// Names in byte order, "." and ".." included; a folder that cannot be opened gives an empty list.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> ExpandArgs(TreeTest& tree,
                                    const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const std::string& arg : args) {
    std::string expanded = ExpandText(tree, arg);
    // The test is on the text as written, not as expanded: "/v" becomes "-v" where '-' is the
    // option character, while a path from {P:T} keeps its leading slash. The literal slash also
    // ensures that expanded is not empty.
    if (!arg.empty() && arg[0] == '/') expanded[0] = OptionChar();
    out.push_back(expanded);
  }
  return out;
}

std::string ExpandInput(const std::string& input) {
  std::string out;
  ForEachPart(input, [&](const std::string& name, const std::string& arg) {
    // Only RET has a meaning here; any other placeholder leaves just its argument, without a
    // failure.
    out += name == "RET" ? LineEnd() : arg;
  });
  return out;
}

std::string MatchOutput(TreeTest& tree, const std::string& expected,
                        const std::string& output) {
  std::size_t pos = 0;
  std::string problem;
  ForEachPart(expected, [&](const std::string& name, const std::string& arg) {
    // After a mismatch pos may lie past the end of output, where compare() would throw, so the
    // remaining parts are skipped.
    if (!problem.empty()) return;
    if (name != "LS" && name != "LR") {
      std::string literal = ExpandPart(tree, name, arg);
      if (output.compare(pos, literal.size(), literal) != 0)
        problem = "expected \"" + Printable(literal) + "\" at byte " +
                  std::to_string(pos);
      pos += literal.size();
      return;
    }
    std::vector<std::string> want = Listing(tree.At(arg));
    if (name == "LR")  // a drive's root lists no "." and ".."
      std::erase_if(want,
                    [](const std::string& n) { return n == "." || n == ".."; });
    std::vector<std::string> got;
    // The number of entries decides where one echo ends and the next begins: in
    // "{LR:Root}{LS:Root/Sub}" a Root of three entries takes three names, and the fourth is
    // already Sub's.
    for (std::size_t k = 0; k < want.size(); ++k) {
      if (pos >= output.size() || output[pos] != ' ') {
        problem =
            "expected the echo of " + arg + " at byte " + std::to_string(pos);
        return;
      }
      // A blank ends a name, so folders matched this way must hold no names with blanks.
      std::size_t end = output.find_first_of(" \r\n", pos + 1);
      if (end == std::string::npos) end = output.size();
      got.push_back(output.substr(pos + 1, end - pos - 1));
      pos = end;
    }
    // Sorting drops the order of the echo, but a missing or repeated name still shows.
    std::sort(got.begin(), got.end());
    if (got != want) problem = "the echo of " + arg + " names other entries";
  });
  if (problem.empty() && pos != output.size())
    problem = "more output than expected from byte " + std::to_string(pos);
  if (problem.empty()) return "";
  return problem + "\n  output: \"" + Printable(output) + "\"";
}

std::string BareTarget(const std::string& name) {
  if (!TheProgram().Windows()) return name;
  return HostPath(fs::path(TheProgram().path).parent_path()) + HostDelimiter() +
         name;
}

std::vector<std::string> SortedLines(const std::string& text,
                                     const std::string& end) {
  std::vector<std::string> lines;
  // A last line without its end is marked: "a\nb" split at "\n" gives "a" and "b<no end>", so a
  // lost line end counts as a difference. The end must not be empty, or the loop would never
  // advance.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = text.find(end, at);
    if (next == std::string::npos) {
      lines.push_back(text.substr(at) + "<no end>");
      break;
    }
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string MatchErrors(TreeTest& tree, const std::string& expected,
                        const std::string& errors) {
  std::vector<std::string> want =
      SortedLines(OutputText(ExpandText(tree, expected)));
  std::vector<std::string> got = SortedLines(errors);
  if (want == got) return "";
  std::string problem = "standard error differs\n  expected:";
  for (const std::string& line : want) problem += "\n    " + Printable(line);
  problem += "\n  got:";
  for (const std::string& line : got) problem += "\n    " + Printable(line);
  return problem;
}

Outcome Clear(TreeTest& tree, const std::vector<std::string>& args) {
  Launch launch;
  launch.args = ExpandArgs(tree, args);
  launch.in = Input::Null;
  return RunProgram(launch);
}

std::string Printable(const std::string& bytes) {
  std::string out;
  // Unsigned, so that a byte such as 0xc3 prints as \xc3 and is not sign-extended to a longer
  // number.
  for (unsigned char c : bytes) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

std::string MatchNote(TreeTest& tree, const std::vector<std::string>& folders,
                      const std::string& errors) {
  const std::string start =
      std::to_string(folders.size()) +
      (folders.size() == 1 ? " versteckter" : " versteckte") +
      " oder System-Ordner nicht durchsucht (";
  const std::string end = "); " + std::string(1, OptionChar()) +
                          "H durchsucht auch sie" + LineEnd();
  const std::string problem = "not the note on " +
                              std::to_string(folders.size()) + " folders: \"" +
                              Printable(errors) + "\"";
  // The size check keeps start and end from sharing bytes, which would make the length computed
  // below wrap around.
  if (!errors.starts_with(start) || !errors.ends_with(end) ||
      errors.size() < start.size() + end.size())
    return problem;
  std::vector<std::string> named;
  const std::string names =
      errors.substr(start.size(), errors.size() - start.size() - end.size());
  // With <= a trailing ", " yields one more, empty name and so a mismatch. "A, B" gives "A" at 0
  // and "B" at 3, then at is 6 and the loop ends. Folder paths must not contain ", " themselves.
  for (std::size_t at = 0; at <= names.size();) {
    std::size_t next = names.find(", ", at);
    if (next == std::string::npos) next = names.size();
    named.push_back(names.substr(at, next - at));
    at = next + 2;
  }
  std::vector<std::string> want;
  for (const std::string& folder : folders) want.push_back(tree.Host(folder));
  std::sort(named.begin(), named.end());
  std::sort(want.begin(), want.end());
  return named == want ? "" : problem;
}
