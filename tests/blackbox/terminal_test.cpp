// What the user sees in a real console: the POSIX build on a terminal, and
// Tovrila.exe in a console of Wine's, alone in it as after a drop or
// started from a command prompt at a chosen code page.
#include "terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

#include "expect.h"
#include "tree.h"

namespace {

std::string Bytes(std::u8string_view text) {
  return std::string(text.begin(), text.end());
}

struct ConsoleCase {
  const char* name;
  bool prompt;
  unsigned codePage;
  Only only;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

const ConsoleCase kConsoles[] = {
    {"Terminal", false, 0, Only::Posix},
    {"OwnConsole", false, 0, Only::Windows},
    {"Prompt437", true, 437, Only::Windows},
    {"Prompt850", true, 850, Only::Windows},
    {"Prompt65001", true, 65001, Only::Windows},
};

class ConsoleTable : public TreeTest,
                     public testing::WithParamInterface<ConsoleCase> {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    if (!RunsOn(GetParam().only))
      GTEST_SKIP() << "a console of the other build";
  }

  TerminalOutcome Run(const std::vector<std::string>& args,
                      std::vector<Typing> typing = {}, bool slowed = false) {
    TerminalLaunch launch;
    launch.slowed = slowed;
    launch.args = ExpandArgs(*this, args);
    launch.typing = std::move(typing);
    launch.prompt = GetParam().prompt;
    launch.codePage = GetParam().codePage;
    TerminalOutcome outcome = RunOnTerminal(launch);
    EXPECT_FALSE(outcome.timedOut)
        << "waiting for " << outcome.waitingFor << "; the screen:\n"
        << outcome.screen;
    return outcome;
  }

 public:
  // Makes every entry read-only, a trailing "/" making a folder.
  void Make(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      if (entry.back() == '/')
        fs::create_directory(At(entry));
      else
        std::ofstream(At(entry)) << entry;
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      fs::permissions(At(*it), fs::perms::owner_write,
                      fs::perm_options::remove);
  }
};

// The words of a screen line, in order.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream stream(line);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Every name as it is, whatever the code page, but each control character
// as "?". Wine shows a character beyond U+FFFF as two replacement
// characters, one for each half, so that one is the POSIX build's alone.
TEST_P(ConsoleTable, EchoShowsEveryNameAsItIs) {
  struct Name {
    std::string entry;
    std::string shown;
  };
  std::vector<Name> names = {
      {Bytes(u8"Übung.txt"), Bytes(u8"Übung.txt")},
      {Bytes(u8"Привет.txt"), Bytes(u8"Привет.txt")},
      {Bytes(u8"東京.txt"), Bytes(u8"東京.txt")},
      {Bytes(u8"Łódź.txt"), Bytes(u8"Łódź.txt")},
      // Best fit makes BEL of it for a file in code page 437.
      {Bytes(u8"•.txt"), Bytes(u8"•.txt")},
      {Bytes(u8"§¶.txt"), Bytes(u8"§¶.txt")},
      {Bytes(u8"rlo\u202etxt.exe"), "rlo?txt.exe"},
      {Bytes(u8"c\u009b1m"), "c?1m"},
      {Bytes(u8"d\u2066\u2069e"), "d??e"}};
  if (!TheProgram().Windows())
    names.push_back({Bytes(u8"emoji🎉.txt"), Bytes(u8"emoji🎉.txt")});
  std::vector<std::string> entries = {"T/"};
  std::vector<std::string> want = {".", ".."};
  for (const Name& name : names) {
    entries.push_back("T/" + name.entry);
    want.push_back(name.shown);
  }
  Make(entries);
  TerminalOutcome outcome = Run({"{P:T}", "/v"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  std::vector<std::string> shown = Words(outcome.screen);
  std::sort(shown.begin(), shown.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(shown, want) << outcome.screen;
  EXPECT_EQ(std::count(outcome.screen.begin(), outcome.screen.end(), '\n'), 1)
      << outcome.screen;
}

// A text longer than the output buffer leaves in several writes; a
// character cut between two would show broken.
TEST_P(ConsoleTable, LongNameIsShownWhole) {
  std::string name;
  for (int i = 0; i < 60; ++i) name += Bytes(u8"東");
  name += ".txt";
  Make({"T/", "T/" + name});
  TerminalOutcome outcome = Run({"{P:T}", "/v"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  std::vector<std::string> shown = Words(outcome.screen);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{".", "..", name}))
      << outcome.screen;
}

// The program's own texts, umlauts and all.
TEST_P(ConsoleTable, HelpShowsItsUmlauts) {
  TerminalOutcome outcome = Run({}, {{"RETURN-Taste", "\r"}});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  const std::string exe = TheProgram().Windows() ? "Tovrila.exe" : "tovrila";
  for (const std::string& line :
       {Bytes(u8"Für einen besonders einfachen Aufruf\n"),
        Bytes(u8"  einmal eine Verknüpfung mit ") + exe +
            " auf den Desktop legen.\n"})
    EXPECT_NE(outcome.screen.find(line), std::string::npos) << outcome.screen;
}

// The question, answered by keys as a user types them.
TEST_P(ConsoleTable, QuestionIsAnsweredByKeys) {
  for (const char* answer : {"n", "j"}) {
    SCOPED_TRACE(answer);
    Make({"T/", "T/a.txt"});
    TerminalOutcome outcome =
        Run({"{P:T}", "/s"}, {{"(J/N)", std::string(answer) + "\r"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
    EXPECT_EQ(outcome.screen, "Aus " + Host("T") +
                                  " und allen Unterverzeichnissen\n"
                                  "entfernen ??  (J/N) " +
                                  answer + "\n");
    EXPECT_EQ(ReadOnly("T/a.txt"), *answer == 'n');
    fs::permissions(At("T"), fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(At("T"));
  }
}

// A failure line on the console shows the name as it is. A console of
// Tovrila.exe's own closes with it, so it waits for RETURN first; one it
// shares with a prompt, and a terminal, stay open and need no waiting.
TEST_P(ConsoleTable, FailureWaitsOnlyInAConsoleOfItsOwn) {
  const bool waits = TheProgram().Windows() && !GetParam().prompt;
  TerminalOutcome outcome =
      Run({Bytes(u8"{P:Привет}")},
          {{waits ? "RETURN-Taste" : "nicht gefunden", "\r"}});
  EXPECT_EQ(outcome.exitCode, 2) << outcome.screen;
  EXPECT_EQ(outcome.screen,
            "Ziel nicht erreichbar: " + Host(Bytes(u8"Привет")) +
                ": Datei oder Ordner nicht gefunden\n" +
                (waits ? "\nRETURN-Taste\n" : ""));
}

// On one console a failure line is a line of its own, also in the middle
// of the echo, which then goes on after it.
TEST_P(ConsoleTable, FailureLineIsALineOfItsOwnInTheEcho) {
  const bool waits = TheProgram().Windows() && !GetParam().prompt;
  Make({"T/", "T/a.txt"});
  std::vector<Typing> typing;
  if (waits) typing.push_back({"RETURN-Taste", "\r"});
  TerminalOutcome outcome = Run({"{P:T}", "{P:none}", "{P:T}", "/v"}, typing);
  EXPECT_EQ(outcome.exitCode, 2) << outcome.screen;
  std::vector<std::string> lines;
  std::istringstream screen(outcome.screen);
  for (std::string line; std::getline(screen, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), waits ? 4u : 3u) << outcome.screen;
  for (std::size_t echo : {0, 2}) {
    std::vector<std::string> words = Words(lines[echo]);
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<std::string>{".", "..", "a.txt"}))
        << outcome.screen;
  }
  EXPECT_EQ(lines[1], "Ziel nicht erreichbar: " + Host("none") +
                          ": Datei oder Ordner nicht gefunden");
  if (waits) {
    EXPECT_EQ(lines[3], "RETURN-Taste");  // the pause ends the echo line
  }
}

// Standard error on the console, standard output to a pipe: each gets its
// own form, the characters on the console, the bytes of the OEM code page
// in the pipe.
TEST_P(ConsoleTable, FailureLineOnTheConsoleWhileOutputGoesToAPipe) {
  const bool waits = TheProgram().Windows() && !GetParam().prompt;
  Make({"T/", Bytes(u8"T/Übung")});
  TerminalLaunch launch;
  launch.args = ExpandArgs(*this, {Bytes(u8"{P:Привет}"), "{P:T}", "/v"});
  // The pause, if any, reads the console; nothing shows it there.
  launch.typing = {{"nicht gefunden", "\r"}};
  launch.prompt = GetParam().prompt;
  launch.codePage = GetParam().codePage;
  launch.outputToPipe = true;
  TerminalOutcome outcome = RunOnTerminal(launch);
  EXPECT_FALSE(outcome.timedOut) << outcome.screen;
  EXPECT_EQ(outcome.exitCode, 2) << outcome.screen;
  EXPECT_EQ(outcome.screen,
            "Ziel nicht erreichbar: " + Host(Bytes(u8"Привет")) +
                ": Datei oder Ordner nicht gefunden\n");
  std::vector<std::string> echoed = Words(outcome.output);
  if (waits) {
    ASSERT_FALSE(echoed.empty());
    EXPECT_EQ(echoed.back(), "RETURN-Taste");
    echoed.pop_back();
  }
  std::sort(echoed.begin(), echoed.end());
  EXPECT_EQ(echoed,
            (std::vector<std::string>{".", "..", OutputText(Bytes(u8"Übung"))}))
      << Printable(outcome.output);
}

// A walk of folders, read-only, with files files each; how many entries
// the walk clears.
int LayWide(ConsoleTable& test, int folders, int files) {
  std::vector<std::string> entries = {"T/"};
  for (int d = 0; d < folders; ++d) {
    const std::string folder = "T/d" + std::to_string(d) + "/";
    entries.push_back(folder);
    for (int f = 0; f < files; ++f)
      entries.push_back(folder + "f" + std::to_string(f));
  }
  test.Make(entries);
  return static_cast<int>(entries.size());
}

// The lines of screen that hold part.
std::vector<std::string> LinesWith(const std::string& screen,
                                   const std::string& part) {
  std::vector<std::string> lines;
  std::istringstream stream(screen);
  for (std::string line; std::getline(stream, line);)
    if (line.find(part) != std::string::npos) lines.push_back(line);
  return lines;
}

// number as German writes it.
std::string Grouped(int number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped += '.';
    grouped += digits[at];
  }
  return grouped;
}

// A status line, or with the failures and the time a closing line, whole.
bool IsStatusLine(const std::string& line) {
  static const std::regex kWhole(
      "[0-9.]+ Einträge, [0-9.]+ Schreibschutz entfernt"
      "(, [0-9.]+ nicht entfernt)?(, in [0-9.]+,[0-9] s)?");
  return std::regex_match(line, kWhole);
}

// Under Wine every open waits for its server: a few hundred entries take
// seconds there.
int LayLong(ConsoleTable& test) {
  return LayWide(test, 10, TheProgram().Windows() ? 20 : 100);
}

// A walk that takes more than a second shows how far it is, in place, and
// ends with one line of what it did, each entry counted once: the names
// listed but "." and "..", and the target, a folder cleared through its own
// "." once; and the failure lines, where there were any. The questions are
// asked first, so that the program's start is not what takes the time.
TEST_P(ConsoleTable, LongWalkShowsItsProgressAndEndsWithASummary) {
  const int entries = LayLong(*this);
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "with failures" : "without failures");
    std::vector<std::string> args = {"{P:T}", "/s"};
    std::vector<Typing> typing = {{"(J/N)", "j\r"}};
    if (failing) {
      args.insert(args.begin(), {"{P:none}", "{P:nix}"});
      typing.insert(typing.end(), 2, {"(J/N)", "j\r"});
      // A console of its own waits after a failure.
      if (TheProgram().Windows() && !GetParam().prompt)
        typing.push_back({"RETURN-Taste", "\r", 0, true});
    }
    TerminalOutcome outcome = Run(args, typing, true);
    EXPECT_EQ(outcome.exitCode, failing ? 2 : 0) << outcome.screen;
    EXPECT_FALSE(ReadOnly("T/d9/f19"));
    // Rewritten in place: the terminal got it more than once, the screen
    // keeps only the closing line.
    EXPECT_NE(outcome.bytes.find("Schreibschutz entfernt"),
              outcome.bytes.rfind("Schreibschutz entfernt"))
        << outcome.screen;
    const std::vector<std::string> lines =
        LinesWith(outcome.screen, "Schreibschutz entfernt");
    ASSERT_EQ(lines.size(), 1u) << outcome.screen;
    const std::string counts = Grouped(entries) + Bytes(u8" Einträge, ") +
                               Grouped(entries) + " Schreibschutz entfernt, " +
                               (failing ? "2 nicht entfernt, " : "") + "in ";
    EXPECT_TRUE(lines[0].starts_with(counts)) << lines[0];
    EXPECT_TRUE(IsStatusLine(lines[0])) << lines[0];
    Make(std::vector<std::string>{"T/"});  // read-only again, for the next
    for (int d = 0; d < 10; ++d) {
      for (const fs::directory_entry& entry :
           fs::directory_iterator(At("T/d" + std::to_string(d))))
        fs::permissions(entry.path(), fs::perms::owner_write,
                        fs::perm_options::remove);
      fs::permissions(At("T/d" + std::to_string(d)), fs::perms::owner_write,
                      fs::perm_options::remove);
    }
  }
}

// After the window is made narrower, a terminal that reflows its lines has
// made two of the status line: it is left as it stands, and the status
// goes on, and ends, on a line of its own, never over a part of it.
TEST_P(ConsoleTable, StatusLineAfterTheWindowIsMadeNarrower) {
  LayLong(*this);
  TerminalOutcome outcome =
      Run({"{P:T}", "/s"},
          {{"(J/N)", "j\r"}, {"Schreibschutz entfernt", "", 30, true}}, true);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  ASSERT_EQ(outcome.resizes.size(), 1u) << outcome.screen;
  const std::vector<std::string> lines = ReflowedLines(outcome, 200, 50);
  std::string shown;
  for (const std::string& line : lines) shown += line + "\n";
  std::size_t statusLines = 0;
  for (const std::string& line : lines) {
    if (line.find("Schreibschutz") == std::string::npos) continue;
    ++statusLines;
    EXPECT_TRUE(IsStatusLine(line)) << shown;
  }
  // The one shown at the old width, and the closing line.
  EXPECT_GE(statusLines, 2u) << shown;
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().ends_with(" s")) << shown;
}

// Ctrl-C during a walk ends the process as it would without the status
// line, but leaves the status line ended, so that the shell's prompt
// starts a line of its own.
TEST_P(ConsoleTable, CtrlCDuringAWalkEndsTheStatusLine) {
  LayLong(*this);
  TerminalOutcome outcome = Run(
      {"{P:T}", "/s"},
      {{"(J/N)", "j\r"}, {"Schreibschutz entfernt", "\x03", 0, true}}, true);
  if (TheProgram().Windows()) {
    EXPECT_NE(outcome.exitCode, 0) << outcome.screen;
  } else {
    EXPECT_EQ(outcome.signal, SIGINT) << outcome.screen;
  }
  // Where what comes next would stand.
  const std::string after = Screen(outcome.bytes + "@", 200, 50);
  EXPECT_TRUE(after.ends_with("\n@\n")) << after;
  EXPECT_NE(after.find("Schreibschutz entfernt"), std::string::npos) << after;
}

// The echo is its own progress; and a short walk says nothing.
TEST_P(ConsoleTable, NoProgressWithTheEchoOrOnAShortWalk) {
  LayWide(*this, 5, 20);
  TerminalOutcome echoed = Run({"{P:T}", "/sv"}, {{"(J/N)", "j\r"}}, true);
  EXPECT_EQ(echoed.exitCode, 0) << echoed.screen;
  EXPECT_EQ(echoed.bytes.find("Schreibschutz entfernt"), std::string::npos)
      << echoed.screen;
  EXPECT_FALSE(ReadOnly("T/d4/f19"));
  fs::permissions(At("T/d4/f19"), fs::perms::owner_write,
                  fs::perm_options::remove);
  TerminalOutcome quick = Run({"{P:T}"});
  EXPECT_EQ(quick.exitCode, 0) << quick.screen;
  EXPECT_EQ(quick.screen, "");
  EXPECT_FALSE(ReadOnly("T/d4/f19"));
}

// Folders passed over for being hidden, system or dot folders are counted
// at the end, with the option that enters them; with it, there are none.
TEST_P(ConsoleTable, PassedOverFoldersAreNamedByTheirCount) {
  Lay("-T/ -T/.git/ -T/.git/a -T/Hid/:h -T/Hid/b -T/Sub/ -T/Sub/.cfg/");
  TerminalOutcome outcome = Run({"{P:T}"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  const std::string option = std::string(1, OptionChar()) + "H";
  EXPECT_EQ(outcome.screen,
            "3 versteckte oder System-Ordner nicht "
            "durchsucht; " +
                option + " durchsucht auch sie\n");
  TerminalOutcome entered = Run({"{P:T}", "/h"});
  EXPECT_EQ(entered.exitCode, 0) << entered.screen;
  EXPECT_EQ(entered.screen, "");
  EXPECT_FALSE(ReadOnly("T/.git/a"));
  EXPECT_FALSE(ReadOnly("T/Hid/b"));
}

INSTANTIATE_TEST_SUITE_P(Consoles, ConsoleTable, testing::ValuesIn(kConsoles),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
