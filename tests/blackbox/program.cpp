/*
 * Keeps one process-wide record of the program under test and derives from it what the tests
 * expect and how they start it. SetProgram() replaces that record and the functions consult it at
 * the moment of the call, so it has to be set before any expectation is built; until then the
 * native build is assumed. HelpScreen() is put together from OptionChar(), OutputText() and
 * LineEnd(), and Environment() edits a copy of this process's variables through SetVariable().
 */
#include "program.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {

Program theProgram;

}  // namespace

const Program& TheProgram() { return theProgram; }
void SetProgram(const Program& program) { theProgram = program; }

// One comparison serves both builds: for Only::Posix the left side is false, which equals
// Windows() on the native build, so the case runs there.
bool RunsOn(Only only) {
  return only == Only::Any || (only == Only::Windows) == theProgram.Windows();
}

std::string HostPath(const fs::path& path) {
  // Made absolute first, since the drive letter only fits a path from the root: "/tmp/T" becomes
  // "Z:\tmp\T", Z: being Wine's usual drive for "/".
  std::string text = fs::absolute(path).string();
  if (!theProgram.Windows()) return text;
  for (char& c : text)
    if (c == '/') c = '\\';
  return "Z:" + text;
}

std::string Strace() {
  // A null pointer must not reach std::string. Without PATH the text is empty, the loop has no
  // round and the result is empty.
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');)
    if (access((folder + "/strace").c_str(), X_OK) == 0)
      return folder + "/strace";
  return "";
}

char HostDelimiter() { return theProgram.Windows() ? '\\' : '/'; }
char OptionChar() { return theProgram.Windows() ? '/' : '-'; }
std::string LineEnd() { return theProgram.Windows() ? "\r\n" : "\n"; }

std::string OutputText(const std::string& utf8) {
  if (!theProgram.Windows()) return utf8;
  // The non-ASCII characters of the program's texts, as the OEM code pages
  // 437 and 850 have them.
  static constexpr const char* kOem[][2] = {
      {"\xc3\xa4", "\x84"}, {"\xc3\xb6", "\x94"}, {"\xc3\xbc", "\x81"},
      {"\xc3\x84", "\x8e"}, {"\xc3\x96", "\x99"}, {"\xc3\x9c", "\x9a"},
      {"\xc3\x9f", "\xe1"}};
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    bool converted = false;
    for (const auto& [from, to] : kOem) {
      // At the last byte compare() takes just the one that is left, which equals no two-byte key.
      // "für" goes in as four bytes and comes out as three, c3 bc turning into 81.
      if (utf8.compare(i, 2, from) == 0) {
        out += to;
        ++i;
        converted = true;
        break;
      }
    }
    if (!converted) out += utf8[i];
  }
  return out;
}

std::string HelpScreen() {
  const bool win = theProgram.Windows();
  const std::string exe = win ? "Tovrila.exe" : "tovrila";
  const std::string command = win ? "Tovrila" : "tovrila";
  const std::string option(1, OptionChar());
  const std::string lines[] = {
      "Tovrila entfernt ReadOnly (Schreibschutz) von einer Datei",
      "  oder von allen Dateien eines Ordners (und Unterordners).",
      "",
      "Aufruf: Ziel-Datei bzw. Ziel-Ordner auf " + exe + " ziehen.",
      "Für einen besonders einfachen Aufruf",
      "  einmal eine Verknüpfung mit " + exe + " auf den Desktop legen.",
      "  Dann die Ziel-Ordner auf diese Verknüpfung ziehen.",
      "",
      "Aufruf mit Parametern:  " + command + " Ziel [" + option + "Optionen]",
      "Optionen:  A=Ask   N=NoSubDir   V=Verbose   W=Wait   H=Hidden",
      "           C=Changes   L=ListOnly   U=Undo",
      "Beispiel:  " + command + " Ordner " + option +
          "N    nicht in Unterverzeichnissen",
      "           Optionen kann man in der Verknüpfung angeben",
      "",
      "Anregungen an: " TOVRILA_CONTACT,
  };
  std::string screen;
  for (const std::string& line : lines) screen += OutputText(line) + LineEnd();
  return screen;
}

std::vector<std::string> CommandLine(const std::string& executable,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (theProgram.Windows()) argv.push_back(theProgram.wine);
  argv.push_back(executable);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::vector<std::string> Environment(bool stranger) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  if (theProgram.Windows()) {
    const fs::path prefix =
        stranger ? theProgram.wineUserPrefix : theProgram.winePrefix;
    SetVariable(env, "WINEPREFIX=" + prefix.string());
    SetVariable(env, "WINEDEBUG=-all");
    // An empty load order disables both DLLs, which keeps Wine from offering to install Mono and
    // Gecko.
    SetVariable(env, "WINEDLLOVERRIDES=mscoree,mshtml=");
    // Wine refuses a home its user does not own.
    if (stranger)
      SetVariable(env, "HOME=" + (prefix.parent_path() / "home").string());
  }
  return env;
}

void SetVariable(std::vector<std::string>& env, const std::string& assignment) {
  // The length takes in the "=", so "HOME=" does not match "HOMEPATH=". Without a "=" it would be
  // npos + 1, which is 0, and the first entry would match: callers must pass one.
  const std::size_t name = assignment.find('=') + 1;
  for (std::string& variable : env) {
    if (variable.compare(0, name, assignment, 0, name) == 0) {
      variable = assignment;
      return;
    }
  }
  env.push_back(assignment);
}
