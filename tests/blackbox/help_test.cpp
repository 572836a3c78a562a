// What asks for help and what does not: --help and -? write the POSIX usage
// and end at once; on Windows "?" and a missing target keep the help
// screen; H is a switch, whatever its case.
#include <gtest/gtest.h>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

// The usage, written out once more so that a changed byte shows.
std::string Usage() {
  const char* const lines[] = {
      "Aufruf: tovrila [OPTION]... ZIEL...",
      "Entfernt den Schreibschutz (das fehlende Schreibrecht des Eigentümers)",
      "von jeder ZIEL-Datei und von allen Einträgen jedes ZIEL-Ordners und",
      "seiner Unterordner.",
      "",
      "  -s, -a, --ask          vor jedem Ziel fragen; nur J oder j macht "
      "weiter",
      "  -n, --no-subdirs       nur den Ordner selbst, nicht seine Unterordner",
      "  -v, --verbose          den Namen jedes Eintrags zeigen",
      "  -w, --wait             vor dem Ende auf die RETURN-Taste warten",
      "  -H, --hidden           auch versteckte, System- und Punkt-Ordner "
      "betreten",
      "  -c, --changes          jeden Eintrag, dessen Schreibschutz entfernt",
      "                         wurde, auf einer Zeile der Ausgabe nennen",
      "      --null             ebenso, jede Zeile mit NUL statt Zeilenende",
      "  -l, --dry-run          nichts ändern: nur die Liste von -c schreiben,",
      "                         die der Lauf ohne -l schriebe",
      "  -u, --undo             jedes ZIEL ist eine Liste von -c (- ist die",
      "                         Eingabe): den Schreibschutz jedes genannten",
      "                         Eintrags wieder setzen (nicht mit -n und -H)",
      "      --preserve-root    / nicht durchlaufen (Vorgabe)",
      "      --no-preserve-root / doch durchlaufen",
      "  -?, --help             diese Hilfe zeigen und beenden",
      "      --version          die Version zeigen und beenden",
      "  --                     beendet die Optionen: alles danach ist ein "
      "Ziel",
      "Groß- und Kleinbuchstaben gelten gleich (-h ist -H); mehrere Buchstaben",
      "dürfen in einem Parameter stehen (-nv). Mit -c gehen die Frage, das",
      "Warten und die Namen von -v auf die Fehlerausgabe.",
      "",
      "Rückgabewert:",
      "  0  alles Verlangte ist getan, oder die Frage wurde verneint",
      "  1  die Konsole hat versagt (Ausgabe voll, geschlossen oder weg,",
      "     Eingabe nicht lesbar), oder Speicher oder Stack reichten nicht",
      "  2  etwas konnte nicht getan werden; die Fehlerausgabe sagt, was",
      "",
      "Ausführlich: man tovrila",
      "Anregungen an: " TOVRILA_CONTACT,
  };
  std::string usage;
  for (const char* line : lines) usage += std::string(line) + "\n";
  return usage;
}

struct HelpCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string output;  // "{USAGE}" alone: the usage, byte for byte
  const char* after;
  Only only = Only::Any;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kTree = "-. -T/ -T/a -T/Sub/ -T/Sub/b";
constexpr const char* kCleared = "+. +T/ +T/a +T/Sub/ +T/Sub/b";

class HelpTest : public TreeTest,
                 public testing::WithParamInterface<HelpCase> {};

TEST_P(HelpTest, Run) {
  const HelpCase& c = GetParam();
  if (!RunsOn(c.only)) GTEST_SKIP() << "a case of the other build";
  Lay(kTree);
  Launch launch;
  launch.args = ExpandArgs(*this, c.args);
  launch.input = ExpandInput(c.input);
  Outcome outcome = RunProgram(launch);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  if (c.output == "{USAGE}")
    EXPECT_EQ(Printable(outcome.output), Printable(Usage()));
  else
    EXPECT_EQ(MatchOutput(*this, c.output, outcome.output), "");
  EXPECT_EQ(outcome.errors, "");
  ExpectModes(c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HelpTest,
    testing::Values(
        // It once wrote the help screen of Tovrila.exe, in Windows terms.
        HelpCase{
            "PosixHelp", {"--help"}, "{RET}", "{USAGE}", kTree, Only::Posix},
        HelpCase{"PosixHelpAfterTargetDoesNothingElse",
                 {"{P:T}", "--help"},
                 "",
                 "{USAGE}",
                 kTree,
                 Only::Posix},
        HelpCase{"PosixHelpDoesNotWait",
                 {"-w", "--help"},
                 "{RET}",
                 "{USAGE}",
                 kTree,
                 Only::Posix},
        HelpCase{"PosixHelpBeforeAnUnknownOption",
                 {"--help", "--verbos"},
                 "",
                 "{USAGE}",
                 kTree,
                 Only::Posix},
        // POSIX: "?" is the usage, as --help, whatever stands around it.
        HelpCase{"PosixQuestionMark",
                 {"-v?", "{P:T}", "-r"},
                 "{RET}",
                 "{USAGE}",
                 kTree,
                 Only::Posix},
        // The help screen of Tovrila.exe stays where it was, and lists H.
        HelpCase{"QuestionMark",
                 {"{P:T}", "/?"},
                 "{RET}",
                 "{HELP}{PAUSE}",
                 kTree,
                 Only::Windows},
        HelpCase{
            "NoTarget", {}, "{RET}", "{HELP}{PAUSE}", kTree, Only::Windows},
        // H, in either case, is a switch: on POSIX "-h" asks for no help.
        HelpCase{"LowerHIsNoHelp", {"{P:T}", "/h"}, "", "", kCleared},
        HelpCase{"UpperH", {"{P:T}", "/H"}, "", "", kCleared},
        HelpCase{"PosixLowerHFirst",
                 {"-h", "{P:T}"},
                 "",
                 "",
                 kCleared,
                 Only::Posix}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
