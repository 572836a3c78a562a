// What the user sees in a real console: the POSIX build on a terminal, and
// Tovrila.exe in a console of Wine's, alone in it as after a drop or
// started from a command prompt at a chosen code page.
#include "terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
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
                      std::vector<Typing> typing = {}) {
    TerminalLaunch launch;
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

// The lines of screen that hold part.
std::vector<std::string> LinesWith(const std::string& screen,
                                   const std::string& part) {
  std::vector<std::string> lines;
  std::istringstream stream(screen);
  for (std::string line; std::getline(stream, line);)
    if (line.find(part) != std::string::npos) lines.push_back(line);
  return lines;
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

// A chain of read-only folders, each holding a file and the next folder,
// each listing of which strace holds back: each folder is found only in
// the listing of the one before, so a walk of it lasts seconds of the
// program's own clock on any machine. On a terminal, and under Wine in a
// console of its own.
class LongWalkTest : public TreeTest {
 protected:
  static constexpr int kDepth = 30;
  static constexpr std::chrono::milliseconds kDelay{150};

  void SetUp() override {
    TreeTest::SetUp();
    if (Strace().empty()) GTEST_SKIP() << "strace is not installed";
    std::string words = "-T/";
    std::string folder = "T";
    folders_ = {At(folder)};
    for (int d = 0; d < kDepth; ++d) {
      folder += "/c" + std::to_string(d);
      words += " -" + folder + "/ -" + folder + "/f";
      folders_.push_back(At(folder));
    }
    Lay(words);
    deepest_ = folder + "/f";
  }

  TerminalOutcome Run(const std::vector<std::string>& args) {
    TerminalLaunch launch;
    launch.args = ExpandArgs(*this, args);
    launch.slowFolders = folders_;
    launch.listingDelay = kDelay;
    TerminalOutcome outcome = RunOnTerminal(launch);
    EXPECT_FALSE(outcome.timedOut) << outcome.screen;
    EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
    EXPECT_FALSE(ReadOnly(deepest_));
    return outcome;
  }

  std::vector<fs::path> folders_;
  std::string deepest_;
};

// It shows how far it is, in place, and ends with one line of what it did
// and how long that took.
TEST_F(LongWalkTest, ShowsItsProgressAndEndsWithASummary) {
  const TerminalOutcome outcome = Run({"{P:T}"});
  // Rewritten in place: the terminal got it more than once, the screen
  // keeps only the closing line.
  EXPECT_NE(outcome.bytes.find("Schreibschutz entfernt"),
            outcome.bytes.rfind("Schreibschutz entfernt"))
      << outcome.screen;
  const std::vector<std::string> lines =
      LinesWith(outcome.screen, "Schreibschutz entfernt");
  ASSERT_EQ(lines.size(), 1u) << outcome.screen;
  const std::string cleared = std::to_string(1 + 2 * kDepth);
  const std::string before =
      Bytes(u8" Einträge, ") + cleared + " Schreibschutz entfernt, in ";
  const std::size_t at = lines[0].find(before);
  ASSERT_NE(at, std::string::npos) << lines[0];
  ASSERT_TRUE(lines[0].ends_with(" s")) << lines[0];
  // At least as long as the listings were held, one after the other.
  std::string seconds = lines[0].substr(at + before.size());
  seconds = seconds.substr(0, seconds.size() - 2);
  std::replace(seconds.begin(), seconds.end(), ',', '.');
  // Shown in tenths, rounded.
  EXPECT_GE(std::stod(seconds),
            std::chrono::duration<double>(kDelay).count() * (kDepth + 1) - 0.05)
      << lines[0];
}

// The echo is its own progress, however long the walk.
TEST_F(LongWalkTest, EchoShowsNoProgress) {
  const TerminalOutcome outcome = Run({"{P:T}", "/v"});
  EXPECT_EQ(outcome.bytes.find("Schreibschutz entfernt"), std::string::npos)
      << outcome.screen;
}

}  // namespace
