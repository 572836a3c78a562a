// Console failures: each ends the run with exit code 1 and a report where
// one can be written (on standard error when standard output is what
// failed), and nothing is changed after the failure.
#include <gtest/gtest.h>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  Input in;
  std::string input;
  Output out;
  int exitCode;
  std::string output;  // before the report; unused unless out is a pipe
  bool report;         // a failure report follows output
  const char* after;
  // Wine mostly hands a closed standard output to the program as a handle
  // that is no character device, so its text is held back as for a pipe and
  // the failure shows only at the end, after the work; under load it has
  // also handed over none, and the failure shows at once.
  const char* afterUnderWine = nullptr;
  Only only = Only::Any;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kTree = "-. -T/ -T/a.txt -T/Sub/ -T/Sub/b.txt";
constexpr const char* kUntouched = "-. -T/ -T/a.txt -T/Sub/ -T/Sub/b.txt";
constexpr const char* kCleared = "+. +T/ +T/a.txt +T/Sub/ +T/Sub/b.txt";

// The line on standard error when standard output fails as out makes it:
// the reason as Linux, or Wine, gives it.
std::string OutputFailureLine(Output out) {
  const bool windows = TheProgram().Windows();
  const char* reason = out == Output::Full
                           ? (windows ? "Kein Platz mehr auf dem Datenträger"
                                      : "Kein Platz mehr auf dem Gerät")
                       : out == Output::Closed || out == Output::ReadOnly
                           ? "Kanal nicht geöffnet"
                       : windows ? "Pipe nicht verbunden"
                                 : "Empfänger hat die Verbindung geschlossen";
  return std::string("Ausgabe nicht geschrieben: ") + reason + "{NL}";
}

class ConsoleFailureTest : public TreeTest,
                           public testing::WithParamInterface<FailureCase> {};

TEST_P(ConsoleFailureTest, Run) {
  const FailureCase& c = GetParam();
  if (!RunsOn(c.only)) GTEST_SKIP() << "a case of the other build";
  Lay(kTree);
  Launch launch;
  launch.args = ExpandArgs(*this, c.args);
  launch.in = c.in;
  launch.input = ExpandInput(c.input);
  launch.out = c.out;
  Outcome outcome = RunProgram(launch);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.errors;
  // Output that fails is said where it can still be read; a failure of
  // input is reported on the output, which works.
  EXPECT_EQ(MatchErrors(*this,
                        c.exitCode == 1 && c.out != Output::Pipe
                            ? OutputFailureLine(c.out)
                            : "",
                        outcome.errors),
            "");
  if (c.out == Output::Pipe) {
    std::string output = outcome.output;
    if (c.report) {
      // "E/A-Fehler <code>: <text>" on what was written before, ended.
      std::size_t at = output.rfind("E/A-Fehler ");
      ASSERT_NE(at, std::string::npos) << Printable(output);
      std::string report = output.substr(at);
      output.resize(at);
      EXPECT_TRUE(report.size() > LineEnd().size() &&
                  report.compare(report.size() - LineEnd().size(),
                                 LineEnd().size(), LineEnd()) == 0 &&
                  report.find('\n') == report.size() - 1)
          << Printable(report);
    }
    EXPECT_EQ(MatchOutput(*this, c.output, output), "");
  }
  // Either way nothing changes once the failure is seen.
  const bool failedLate =
      TheProgram().Windows() && c.afterUnderWine && !ReadOnly("T/Sub/b.txt");
  ExpectModes(failedLate ? c.afterUnderWine : c.after);
}

// Each stage of the run that writes, against each way output can fail.
// Output to a pipe or a device that is no terminal is held back in blocks,
// so a reader that has gone, or a full device, is found out at the first
// block or, for shorter output, at the end.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleFailureTest,
    testing::Values(
        FailureCase{"HelpToClosedOutput",
                    {"/?"},
                    Input::Null,
                    "",
                    Output::Closed,
                    1,
                    "",
                    false,
                    kUntouched},
        FailureCase{"HelpToFullDevice",
                    {"/?"},
                    Input::Null,
                    "",
                    Output::Full,
                    1,
                    "",
                    false,
                    kUntouched},
        FailureCase{"HelpToGoneReader",
                    {"/?"},
                    Input::Null,
                    "",
                    Output::ReaderGone,
                    1,
                    "",
                    false,
                    kUntouched},
        FailureCase{"QuestionToClosedOutput",
                    {"{P:T}", "/s"},
                    Input::Bytes,
                    "j{RET}",
                    Output::Closed,
                    1,
                    "",
                    false,
                    kUntouched,
                    kCleared},
        FailureCase{"QuestionToFullDevice",
                    {"{P:T}", "/s"},
                    Input::Bytes,
                    "j{RET}",
                    Output::Full,
                    1,
                    "",
                    false,
                    kCleared},
        FailureCase{"QuestionToGoneReader",
                    {"{P:T}", "/s"},
                    Input::Bytes,
                    "n{RET}",
                    Output::ReaderGone,
                    1,
                    "",
                    false,
                    kUntouched},
        FailureCase{"EchoToClosedOutput",
                    {"{P:T}", "/v"},
                    Input::Null,
                    "",
                    Output::Closed,
                    1,
                    "",
                    false,
                    kUntouched,
                    kCleared},
        FailureCase{"EchoToFullDevice",
                    {"{P:T}", "/v"},
                    Input::Null,
                    "",
                    Output::Full,
                    1,
                    "",
                    false,
                    kCleared},
        FailureCase{"ShortEchoToGoneReader",
                    {"{P:T}", "/v"},
                    Input::Null,
                    "",
                    Output::ReaderGone,
                    1,
                    "",
                    false,
                    kCleared},
        FailureCase{"PauseToClosedOutput",
                    {"{P:T}", "/w"},
                    Input::Bytes,
                    "{RET}",
                    Output::Closed,
                    1,
                    "",
                    false,
                    kCleared},
        FailureCase{"PauseToFullDevice",
                    {"{P:T}", "/w"},
                    Input::Bytes,
                    "{RET}",
                    Output::Full,
                    1,
                    "",
                    false,
                    kCleared},
        FailureCase{"PauseToGoneReader",
                    {"{P:T}", "/w"},
                    Input::Bytes,
                    "{RET}",
                    Output::ReaderGone,
                    1,
                    "",
                    false,
                    kCleared},

        FailureCase{"QuestionWithClosedInput",
                    {"{P:T}", "/s"},
                    Input::Closed,
                    "",
                    Output::Pipe,
                    1,
                    "{ASK:T}",
                    true,
                    kUntouched},
        FailureCase{"QuestionWithUnreadableInput",
                    {"{P:T}", "/s"},
                    Input::Unreadable,
                    "",
                    Output::Pipe,
                    1,
                    "{ASK:T}",
                    true,
                    kUntouched},
        FailureCase{"PauseWithClosedInput",
                    {"{P:T}", "/w"},
                    Input::Closed,
                    "",
                    Output::Pipe,
                    1,
                    "{PAUSE}",
                    true,
                    kCleared},
        FailureCase{"PauseWithUnreadableInput",
                    {"{P:T}", "/w"},
                    Input::Unreadable,
                    "",
                    Output::Pipe,
                    1,
                    "{PAUSE}",
                    true,
                    kCleared},
        FailureCase{"HelpPauseWithClosedInput",
                    {},
                    Input::Closed,
                    "",
                    Output::Pipe,
                    1,
                    "{HELP}{PAUSE}",
                    true,
                    kUntouched,
                    nullptr,
                    Only::Windows},

        // A list that standard output cannot take: nothing is looked at
        // or asked about, and nothing changed that no list would hold.
        FailureCase{"ListToClosedOutput",
                    {"{P:T}", "/c"},
                    Input::Null,
                    "",
                    Output::Closed,
                    1,
                    "",
                    false,
                    kUntouched},
        FailureCase{"ListToOutputOpenForReading",
                    {"{P:T}", "/c"},
                    Input::Null,
                    "",
                    Output::ReadOnly,
                    1,
                    "",
                    false,
                    kUntouched},
        FailureCase{"LookFirstToClosedOutput",
                    {"{P:T}", "/l"},
                    Input::Null,
                    "",
                    Output::Closed,
                    1,
                    "",
                    false,
                    kUntouched},
        FailureCase{"LookFirstToOutputOpenForReading",
                    {"{P:T}", "/l"},
                    Input::Null,
                    "",
                    Output::ReadOnly,
                    1,
                    "",
                    false,
                    kUntouched},
        FailureCase{"ListToClosedOutputAsksNothing",
                    {"{P:T}", "/s", "/c"},
                    Input::Bytes,
                    "j{NL}",
                    Output::Closed,
                    1,
                    "",
                    false,
                    kUntouched},

        // No failure where the run needs no console, or input simply ends.
        FailureCase{"ClosedOutputUnusedIsNoFailure",
                    {"{P:T}"},
                    Input::Null,
                    "",
                    Output::Closed,
                    0,
                    "",
                    false,
                    kCleared},
        FailureCase{"NoStreamsNeededForAFile",
                    {"{P:T/a.txt}"},
                    Input::Closed,
                    "",
                    Output::Closed,
                    0,
                    "",
                    false,
                    "-T/ +T/a.txt"},
        FailureCase{"QuestionWithEmptyInputDeclines",
                    {"{P:T}", "/s"},
                    Input::Null,
                    "",
                    Output::Pipe,
                    0,
                    "{ASK:T}",
                    false,
                    kUntouched}),
    [](const auto& info) { return std::string(info.param.name); });

// A reader that leaves before the echo is done: the run ends with a console
// failure (not a signal) at the first block it cannot deliver, and the
// entries after that block are left as they were.
TEST_F(TreeTest, ReaderGoneEndsTheRun) {
  std::string words = "-. -T/";
  for (int i = 0; i < 300; ++i)
    words += " -T/entry-with-a-rather-long-name-" + std::to_string(i);
  Lay(words);
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}", "/v"});
  launch.in = Input::Null;
  launch.out = Output::ReaderGone;
  Outcome outcome = RunProgram(launch);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
  EXPECT_EQ(
      MatchErrors(*this, OutputFailureLine(Output::ReaderGone), outcome.errors),
      "");
  int stillReadOnly = 0;
  for (int i = 0; i < 300; ++i)
    stillReadOnly +=
        ReadOnly("T/entry-with-a-rather-long-name-" + std::to_string(i));
  EXPECT_GT(stillReadOnly, 250);
}

// Standard error that cannot take the failure lines: the exit code still
// tells, and the run goes on with the rest.
TEST_F(TreeTest, FailureWithStandardErrorClosedEndsWithExitCode2) {
  Lay("-. -T/ -T/a.txt");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"{P:none}", "{P:T}"},
        std::vector<std::string>{"{P:none}", "{P:T}", "/v"}}) {
    SCOPED_TRACE(args.size());
    Launch launch;
    launch.args = ExpandArgs(*this, args);
    launch.in = Input::Null;
    launch.errorClosed = true;
    Outcome outcome = RunProgram(launch);
    EXPECT_EQ(outcome.exitCode, 2) << Printable(outcome.output);
    ExpectModes("+T/ +T/a.txt");
    Lay("-T/a.txt");
  }
}

}  // namespace
