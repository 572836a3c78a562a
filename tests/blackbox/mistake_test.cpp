// POSIX: a command line that is a mistake is said as one, as chmod says
// it: one line on standard error, nothing on standard output, no waiting
// with standard input open, nothing done, exit code 2. It
// once showed the help screen of Tovrila.exe, waited, and ended with 0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

struct MistakeCase {
  const char* name;
  std::vector<std::string> args;  // run in the fixture folder
  std::string errors;
  int exitCode = 2;
  const char* after = kUntouched;

  static constexpr const char* kUntouched = "-. -T/ -T/a --rf -*x";
};

void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.name; }

class MistakeTest : public TreeTest,
                    public testing::WithParamInterface<MistakeCase> {};

TEST_P(MistakeTest, Run) {
  const MistakeCase& c = GetParam();
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "Tovrila.exe keeps its rules";
  Lay(MistakeCase::kUntouched);
  Launch launch;
  launch.args = ExpandArgs(*this, c.args);
  launch.cwd = base();
  // Standard input stays open, offering nothing, until the program ends:
  // one that waited for RETURN would not end.
  bool ended = false;
  launch.whileInputOpen = [&ended](pid_t pid) {
    for (int tick = 0; tick < 3000 && !ended; ++tick) {
      siginfo_t info = {};
      ended = waitid(P_PID, static_cast<id_t>(pid), &info,
                     WEXITED | WNOHANG | WNOWAIT) == 0 &&
              info.si_pid == pid;
      if (!ended) usleep(10000);
    }
  };
  Outcome outcome = RunProgram(launch);
  EXPECT_TRUE(ended) << "it waits with standard input open";
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(Printable(outcome.output), "");
  EXPECT_EQ(MatchErrors(*this, c.errors, outcome.errors), "");
  ExpectModes(c.after);
}

constexpr const char* kNoTarget =
    "Kein Ziel angegeben; tovrila --help zeigt die Optionen{NL}";
constexpr const char* kNotFound = ": Datei oder Ordner nicht gefunden{NL}";

INSTANTIATE_TEST_SUITE_P(
    Table, MistakeTest,
    testing::Values(
        // A cron job whose $DIR came out empty.
        MistakeCase{"NoTarget", {}, kNoTarget},
        MistakeCase{"OptionsButNoTarget", {"-vw", "--"}, kNoTarget},
        // "$DIR" that came out empty: no path to report as unreachable.
        MistakeCase{"EmptyTarget", {""}, "Leeres Ziel{NL}"},
        // A name beginning with "-", given without "--".
        MistakeCase{"UnknownLetter", {"-rf"}, "Unbekannte Option: -r{NL}"},
        MistakeCase{"UnknownLetterAmongKnownOnes",
                    {"{P:T}", "-vQ"},
                    "Unbekannte Option: -Q{NL}"},
        // The second "-" of a Windows habit is a letter like any other.
        MistakeCase{"SecondDashInOption",
                    {"{P:T}", "-n-v"},
                    "Unbekannte Option: --{NL}"},
        // A glob that matched nothing reaches the program unexpanded.
        MistakeCase{"UnmatchedGlob",
                    {"*.doc"},
                    std::string("Ziel nicht erreichbar: *.doc") + kNotFound},
        MistakeCase{"UnmatchedGlobInAFolder",
                    {"*/x"},
                    std::string("Ziel nicht erreichbar: */x") + kNotFound},
        // An undo walks no folder, and a list on standard input leaves no
        // answer to read.
        MistakeCase{"UndoWithNoSubDir",
                    {"-un", "list"},
                    "Mit -u nicht möglich: -n{NL}"},
        MistakeCase{"UndoWithHidden",
                    {"--undo", "list", "--hidden"},
                    "Mit -u nicht möglich: -H{NL}"},
        MistakeCase{"UndoAskingWithListOnInput",
                    {"-u", "-", "-s"},
                    "Mit -u nicht möglich: -s{NL}"},
        // What is no mistake: a name that begins with "*" or, after "--",
        // with "-".
        MistakeCase{"StarNameIsATarget", {"*x"}, "", 0, "-. -T/ -T/a --rf +*x"},
        MistakeCase{"DashedNameAfterDoubleDash",
                    {"--", "-rf"},
                    "",
                    0,
                    "-. -T/ -T/a +-rf -*x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
