// What the user sees in a real console: the POSIX build on a terminal, and
// Tovrila.exe in a console of Wine's, alone in it as after a drop or
// started from a command prompt at a chosen code page.
#include "terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

#include "expect.h"
#include "spawn.h"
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
  std::vector<std::string> lines = {
      Bytes(u8"Für einen besonders einfachen Aufruf\n"),
      Bytes(u8"  einmal eine Verknüpfung mit Tovrila.exe auf den Desktop "
            u8"legen.\n")};
  TerminalOutcome outcome;
  if (TheProgram().Windows()) {
    outcome = Run({}, {{"RETURN-Taste", "\r"}});
  } else {
    outcome = Run({"--help"});
    lines = {Bytes(u8"(das fehlende Schreibrecht des Eigentümers)\n"),
             Bytes(u8"Rückgabewert:\n")};
  }
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  for (const std::string& line : lines)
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

// The list of changes on a console is for a person: each name shown as
// the echo shows it, on a line of its own, and only the entries cleared.
TEST_P(ConsoleTable, ChangeListShowsEachNameAsTheEchoDoes) {
  Make({"T/", "T/a.txt", Bytes(u8"T/Übung"), Bytes(u8"T/c\u009b1m")});
  std::ofstream(At("T/writable")) << "w";
  TerminalOutcome outcome = Run({"{P:T}", "/c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  std::vector<std::string> lines;
  std::istringstream screen(outcome.screen);
  for (std::string line; std::getline(screen, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> want = {Host("T/"), Host("T/a.txt"),
                                   Host(Bytes(u8"T/Übung")), Host("T/c?1m")};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(lines, want) << outcome.screen;
}

// With the echo on the same screen, each line of the list is a line of its
// own, though the echo's line is not ended.
TEST_P(ConsoleTable, ChangeListLinesStandApartFromTheEcho) {
  Make({"T/", "T/a.txt", "T/Sub/", "T/Sub/b.txt"});
  TerminalOutcome outcome = Run({"{P:T}", "/cv"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  std::vector<std::string> listed, echoed;
  std::istringstream screen(outcome.screen);
  for (std::string line; std::getline(screen, line);) {
    if (line.starts_with(" ")) {
      for (const std::string& word : Words(line)) echoed.push_back(word);
    } else {
      listed.push_back(line);
    }
  }
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> want = {Host("T/"), Host("T/Sub/"),
                                   Host("T/Sub/b.txt"), Host("T/a.txt")};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(listed, want) << outcome.screen;
  std::sort(echoed.begin(), echoed.end());
  EXPECT_EQ(echoed, (std::vector<std::string>{".", ".", "..", "..", "Sub",
                                              "a.txt", "b.txt"}))
      << outcome.screen;
}

// Folders passed over for being hidden, system or dot folders are counted
// at the end, with the option that enters them, and three of them named;
// with the option there are none. A console of Tovrila.exe's own
// waits, so that the note can be read before the window closes.
TEST_P(ConsoleTable, PassedOverFoldersAreNamedThreeAtMost) {
  const bool waits = TheProgram().Windows() && !GetParam().prompt;
  std::vector<Typing> typing;
  if (waits) typing.push_back({"RETURN-Taste", "\r"});
  const std::string pause = waits ? "\nRETURN-Taste\n" : "";
  const std::string option = std::string(1, OptionChar()) + "H";
  Lay("-T/ -T/.git/ -T/.git/a -T/Hid/:h -T/Hid/b -T/Sub/ -T/Sub/.cfg/");
  TerminalOutcome few = Run({"{P:T}"}, typing);
  EXPECT_EQ(few.exitCode, 0) << few.screen;
  const std::string start =
      "3 versteckte oder System-Ordner nicht durchsucht (";
  const std::string end = "); " + option + " durchsucht auch sie\n" + pause;
  ASSERT_TRUE(few.screen.starts_with(start) && few.screen.ends_with(end))
      << few.screen;
  // In the order the threads came to them.
  std::vector<std::string> named;
  std::istringstream list(few.screen.substr(
      start.size(), few.screen.size() - start.size() - end.size()));
  for (std::string name; std::getline(list, name, ',');)
    named.push_back(name.substr(name.front() == ' '));
  std::sort(named.begin(), named.end());
  std::vector<std::string> want = {Host("T/.git/"), Host("T/Hid/"),
                                   Host("T/Sub/.cfg/")};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(named, want) << few.screen;

  // Of more, three, and how many besides.
  Lay("-T/.more/");
  TerminalOutcome many = Run({"{P:T}"}, typing);
  EXPECT_EQ(many.exitCode, 0) << many.screen;
  const std::string manyStart =
      "4 versteckte oder System-Ordner nicht durchsucht (";
  const std::string manyEnd =
      " und 1 weitere); " + option + " durchsucht auch sie\n" + pause;
  EXPECT_TRUE(many.screen.starts_with(manyStart) &&
              many.screen.ends_with(manyEnd) &&
              std::count(many.screen.begin(), many.screen.end(), ',') == 2)
      << many.screen;

  // With its list, which shows that it reached every entry still
  // read-only, and only those.
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(At("T"))) {
    const std::string relative = fs::relative(entry.path(), base()).string();
    if (ReadOnly(relative))
      left.push_back(Host(relative + (entry.is_directory() ? "/" : "")));
  }
  std::sort(left.begin(), left.end());
  TerminalOutcome entered = Run({"{P:T}", "/h", "/c"});
  EXPECT_EQ(entered.exitCode, 0) << entered.screen;
  std::vector<std::string> listed;
  std::istringstream screen(entered.screen);
  for (std::string line; std::getline(screen, line);) listed.push_back(line);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, left) << entered.screen;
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
    entries_ = {"T/"};
    for (int d = 0; d < kDepth; ++d) {
      const std::string at = entries_.back();
      entries_.push_back(at + "c" + std::to_string(d) + "/");
    }
    for (int d = 1; d <= kDepth; ++d) entries_.push_back(entries_[d] + "f");
  }

  TerminalOutcome Launch(const std::vector<std::string>& args,
                         std::vector<Typing> typing = {},
                         bool outputToPipe = false) {
    TerminalLaunch launch;
    launch.args = ExpandArgs(*this, args);
    launch.typing = std::move(typing);
    launch.outputToPipe = outputToPipe;
    launch.slowFolders = folders_;
    launch.listingDelay = kDelay;
    // Each listing's call with the entries, not the one that finds the end
    // too: the walk lasts as long in the program's clock, at half the cost.
    // strace counts the calls of each thread apart, and a thread reads a
    // listing to its end.
    launch.slowEvery = 2;
    TerminalOutcome outcome = RunOnTerminal(launch);
    EXPECT_FALSE(outcome.timedOut) << outcome.screen;
    return outcome;
  }

  // A walk to its end.
  TerminalOutcome Run(const std::vector<std::string>& args,
                      std::vector<Typing> typing = {}, int exitCode = 0) {
    TerminalOutcome outcome = Launch(args, std::move(typing));
    EXPECT_EQ(outcome.exitCode, exitCode) << outcome.screen;
    EXPECT_FALSE(ReadOnly(deepest_));
    return outcome;
  }

  std::vector<fs::path> folders_;
  std::string deepest_;
  std::vector<std::string> entries_;  // every entry laid, folders "/" ended
};

// How a run that Ctrl-C ended ends: by SIGINT, as it would have without a
// handler; Tovrila.exe with the status of Ctrl-C, 0xC000013A, of which
// Wine hands on the lowest byte.
void ExpectEndedByCtrlC(const TerminalOutcome& outcome) {
  if (TheProgram().Windows()) {
    EXPECT_EQ(outcome.exitCode, 0x3A) << outcome.screen;
  } else {
    EXPECT_EQ(outcome.signal, SIGINT) << outcome.screen;
  }
}

// The line of a list in a file or a pipe for relative: its whole path,
// from Tovrila.exe in the form a Win32 program reads literally.
std::string Listed(TreeTest& tree, const std::string& relative) {
  const std::string path = tree.Host(relative);
  return TheProgram().Windows() ? "\\\\?\\" + path : path;
}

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
  // Each entry once, "." and ".." not, the target too; and a folder
  // cleared through its own "." once.
  const std::string cleared = std::to_string(1 + 2 * kDepth);
  const std::string before =
      Bytes(u8" Einträge, ") + cleared + " Schreibschutz entfernt, in ";
  const std::size_t at = lines[0].find(before);
  ASSERT_EQ(at, cleared.size()) << lines[0];
  EXPECT_TRUE(lines[0].starts_with(cleared)) << lines[0];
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

// What could not be done the closing line names too: the number of
// failure lines the run wrote, here for a target that is not there. The
// target's parent, cleared through "..", is no entry of the run's.
TEST_F(LongWalkTest, ClosingLineNamesTheFailures) {
  Lay("-.");
  std::vector<Typing> typing;
  // A console of its own waits after a failure, so that it can be read.
  if (TheProgram().Windows()) typing.push_back({"RETURN-Taste", "\r"});
  const TerminalOutcome outcome = Run({"{P:none}", "{P:T}"}, typing, 2);
  const std::vector<std::string> lines =
      LinesWith(outcome.screen, "Schreibschutz entfernt");
  ASSERT_EQ(lines.size(), 1u) << outcome.screen;
  const std::string cleared = std::to_string(1 + 2 * kDepth);
  EXPECT_TRUE(
      lines[0].starts_with(cleared + Bytes(u8" Einträge, ") + cleared +
                           " Schreibschutz entfernt, 1 nicht entfernt, in "))
      << lines[0];
  EXPECT_NE(outcome.screen.find("Ziel nicht erreichbar: "), std::string::npos)
      << outcome.screen;
  EXPECT_FALSE(ReadOnly("."));
}

// L and U, with their lists in files and standard error on the terminal,
// end with lines of their own: L that it changed nothing, U how many bits
// it set again and how many it could not. The listing of T, for L, and
// the list, for U, are held back in each read, of which each takes two at
// least (the last finds the end): long enough in the program's own clock
// to show the status.
TEST_F(TreeTest, LookAndUndoEndWithTheirOwnClosingLines) {
  if (Strace().empty()) GTEST_SKIP() << "strace is not installed";
  Lay("-T/ -T/a -T/S/ -T/S/b -T/S/c");
  TerminalLaunch launch;
  launch.args = ExpandArgs(*this, {"{P:T}", "/L"});
  launch.outputToPipe = true;
  launch.slowFolders = {At("T")};
  launch.listingDelay = std::chrono::seconds(1);
  const TerminalOutcome look = RunOnTerminal(launch);
  EXPECT_FALSE(look.timedOut) << look.screen;
  EXPECT_EQ(look.exitCode, 0) << look.screen;
  ExpectModes("-T/ -T/a -T/S/ -T/S/b -T/S/c");
  EXPECT_EQ(SortedLines(look.output).size(), 5u) << Printable(look.output);
  std::vector<std::string> lines =
      LinesWith(look.screen, Bytes(u8"nichts geändert"));
  ASSERT_EQ(lines.size(), 1u) << look.screen;
  EXPECT_TRUE(lines[0].starts_with(
      Bytes(u8"5 Einträge, 5 mit Schreibschutz, nichts geändert, in ")))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" s")) << lines[0];

  // The run that L looked at, then U of L's list.
  std::ofstream(At("list"), std::ios::binary) << look.output;
  const Outcome run = Clear(*this, {"{P:T}"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ExpectModes("+T/a +T/S/b +T/S/c");
  launch.args = ExpandArgs(*this, {"{P:list}", "/U"});
  launch.outputToPipe = false;
  launch.slowFolders = {At("list")};
  launch.slowCalls = "read,pread64";
  // Wine keeps no read-only bit of a folder: U says so for each, and a
  // console of its own then waits.
  const bool foldersFail = TheProgram().Windows();
  if (foldersFail) launch.typing.push_back({"RETURN-Taste", "\r"});
  const TerminalOutcome undo = RunOnTerminal(launch);
  EXPECT_FALSE(undo.timedOut) << undo.screen;
  EXPECT_EQ(undo.exitCode, foldersFail ? 2 : 0) << undo.screen;
  ExpectModes("-T/a -T/S/b -T/S/c");
  if (!foldersFail) ExpectModes("-T/ -T/S/");
  lines = LinesWith(undo.screen, " Schreibschutz gesetzt");
  ASSERT_EQ(lines.size(), 1u) << undo.screen;
  EXPECT_TRUE(lines[0].starts_with(
      foldersFail
          ? Bytes(u8"5 Einträge, 3 Schreibschutz gesetzt, 2 nicht gesetzt, in ")
          : Bytes(u8"5 Einträge, 5 Schreibschutz gesetzt, in ")))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" s")) << lines[0];
}

// A status line, or with the failures and the time a closing line, whole.
bool IsStatusLine(const std::string& line) {
  static const std::regex kWhole(
      "[0-9.]+ Einträge, [0-9.]+ Schreibschutz entfernt"
      "(, [0-9.]+ nicht entfernt)?(, in [0-9.]+,[0-9] s)?");
  return std::regex_match(line, kWhole);
}

// After the window is made narrower, a terminal that reflows its lines has
// made two of the status line: it is left as it stands, and the status
// goes on, and ends, on a line of its own, never over a part of it. Wine's
// console keeps the width it began with.
TEST_F(LongWalkTest, StatusLineAfterTheWindowIsMadeNarrower) {
  if (TheProgram().Windows())
    GTEST_SKIP() << "Wine's console keeps the width it began with";
  const TerminalOutcome outcome =
      Run({"{P:T}"}, {{"Schreibschutz entfernt", "", 30}});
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
  // The one drawn at the old width, those drawn at the new one in its
  // place, and the closing line.
  EXPECT_GE(statusLines, 2u) << shown;
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().ends_with(" s")) << shown;
  // Drawn again at the new width before the closing line.
  const std::string after = outcome.bytes.substr(outcome.resizes[0].first);
  const std::size_t first = after.find("Schreibschutz");
  EXPECT_NE(first, after.rfind("Schreibschutz")) << shown;
}

// Ctrl-C during a walk ends the process as it would without the status
// line, before the walk is done, but leaves the status line ended, so that
// what comes next, the shell's prompt, starts a line of its own.
TEST_F(LongWalkTest, CtrlCEndsTheStatusLine) {
  const TerminalOutcome outcome =
      Launch({"{P:T}"}, {{"Schreibschutz entfernt", "\x03", 0, true}});
  if (!TheProgram().Windows()) {
    EXPECT_EQ(outcome.signal, SIGINT) << outcome.screen;
  }
  EXPECT_TRUE(ReadOnly(deepest_));
  // strace, interrupted too, may complain on the terminal, not the program.
  static const std::regex kStrace(R"((/[^\s/]+)*/strace: [^\r\n]*\r?\n)");
  const std::string next =
      Screen(std::regex_replace(outcome.bytes, kStrace, "") + "@", 200, 50);
  EXPECT_TRUE(next.ends_with("\n@\n")) << next;
  EXPECT_EQ(next.find(", in "), std::string::npos) << next;
}

// Ctrl-C in the middle of a walk whose list goes to a pipe: the walk stops,
// and the list holds every entry whose bit it removed, the last block of
// lines too, and no other.
TEST_F(LongWalkTest, CtrlCLeavesEveryChangeInTheList) {
  const TerminalOutcome outcome = Launch(
      {"{P:T}", "/c"}, {{"Schreibschutz entfernt", "\x03", 0, true}}, true);
  ExpectEndedByCtrlC(outcome);
  std::vector<std::string> cleared;
  for (const std::string& entry : entries_)
    if (!ReadOnly(entry)) cleared.push_back(Listed(*this, entry));
  std::sort(cleared.begin(), cleared.end());
  EXPECT_FALSE(cleared.empty());
  EXPECT_TRUE(ReadOnly(deepest_));
  EXPECT_EQ(SortedLines(outcome.output), cleared) << Printable(outcome.output);
}

// Ctrl-C at the question of S ends the run at once, the list of the
// targets before it whole, the target asked about untouched.
TEST_F(TreeTest, CtrlCAtTheQuestionEndsTheRunWithItsList) {
  Lay("-A/ -A/a -B/ -B/b");
  TerminalLaunch launch;
  launch.args = ExpandArgs(*this, {"{P:A}", "{P:B}", "/s", "/c"});
  launch.typing = {{"(J/N)", "j\r"}, {"(J/N)", "\x03", 0, true}};
  launch.outputToPipe = true;
  const TerminalOutcome outcome = RunOnTerminal(launch);
  EXPECT_FALSE(outcome.timedOut) << outcome.screen;
  ExpectEndedByCtrlC(outcome);
  std::vector<std::string> cleared = {Listed(*this, "A/"),
                                      Listed(*this, "A/a")};
  std::sort(cleared.begin(), cleared.end());
  EXPECT_EQ(SortedLines(outcome.output), cleared) << Printable(outcome.output);
  ExpectModes("+A/ +A/a -B/ -B/b");
}

}  // namespace
