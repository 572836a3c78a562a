// Tovrila.exe cuts its own command line: one it cannot read plainly starts
// no walk. A script's lone quote once became the target "\", the whole
// current drive, so each case runs with its current folder on a drive letter
// mapped into the test's own folder: a walk of "\" reaches only that tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

struct QuoteCase {
  const char* name;
  char letter;  // one per case, so that cases may run side by side
  // After the program's name; "{DRIVE}" is the letter and its colon.
  std::string line;
  int exitCode;
  std::string errors;
  const char* after;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

// The drive's root is Drive; the program starts in Drive/cwd, where the
// targets a faulty reading makes of the lines below are laid out.
constexpr const char* kDrive =
    "-. -Drive/ -Drive/a.txt -Drive/Sub/ -Drive/Sub/b.txt -Drive/cwd/ "
    "-Drive/cwd/x/ -Drive/cwd/x/f -Drive/cwd/a/ -Drive/cwd/a/b/ "
    "-Drive/cwd/a/b/c/ -Drive/cwd/a/b/c/g";
constexpr const char* kUntouched = kDrive;

const std::string kUnpaired =
    "Anführungszeichen ohne Gegenstück in der Befehlszeile{NL}";
const std::string kAmbiguous =
    "Befehlszeile mehrdeutig: \\\" ist nur einmal erlaubt, am Ende eines "
    "Ziels in Anführungszeichen{NL}";

const std::string kControl = "Steuerzeichen mitten in der Befehlszeile{NL}";

class QuotesTest : public TreeTest,
                   public testing::WithParamInterface<QuoteCase> {};

TEST_P(QuotesTest, Run) {
  const QuoteCase& c = GetParam();
  if (!TheProgram().Windows()) GTEST_SKIP() << "the shell cuts POSIX lines";
  if (std::string why; Stranger(&why) == static_cast<uid_t>(-1)) {
    GTEST_SKIP() << why;
  }
  Lay(kDrive);
  const std::string drive = MapDrive(c.letter, "Drive");
  ASSERT_NE(drive, "");
  std::string line = c.line;
  for (std::size_t at; (at = line.find("{DRIVE}")) != std::string::npos;)
    line.replace(at, 7, drive);

  Launch launch;
  launch.executable = TOVRILA_LINE_HELPER;
  launch.args = {HostPath(TheProgram().path)};
  launch.environment = {"TOVRILA_LINE=Tovrila.exe " + line,
                        "TOVRILA_FOLDER=" + drive + "\\cwd"};
  launch.in = Input::Null;
  // As a user who owns nothing but the tree, so that a faulty walk could
  // not reach past it even where the mapping failed.
  Outcome outcome = RunAsStranger(base(), launch);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.errors;
  EXPECT_EQ(outcome.output, "");  // no help screen, no pause
  EXPECT_EQ(MatchErrors(*this, c.errors, outcome.errors), "");
  ExpectModes(c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuotesTest,
    testing::Values(
        // A script's lone quote, as .NET quotes it and as Wine and Python
        // do: once the target "\", walked without a question.
        QuoteCase{"ScriptQuoteQuoted", 'p', "\"\\\"\"", 2, kUnpaired,
                  kUntouched},
        QuoteCase{"ScriptQuoteBare", 'q', "\\\"", 2, kUnpaired, kUntouched},
        // Once one target "a\b /V", the option gone.
        QuoteCase{"EscapeThenOption", 'r', "\"a\\\"b\" /V", 2, kUnpaired,
                  kUntouched},
        // Pairs up, but only as escapes: read as typed, "a\b\c" was walked.
        QuoteCase{"EscapesInsideStretch", 's', "\"a\\\"b\\\"c\"", 2, kAmbiguous,
                  kUntouched},
        // Python's quoting of the names 'x" ' and 'p"': "x\" was walked.
        QuoteCase{"ScriptQuotedNamesWithQuotes", 't', "\"x\\\" \" p\\\"", 2,
                  kAmbiguous, kUntouched},
        QuoteCase{"QuoteOpensAfterBackslash", 'u', "x\\\"f\"", 2, kAmbiguous,
                  kUntouched},
        // A folder typed with its last backslash inside the quotes.
        QuoteCase{"ClosingQuoteAfterBackslash", 'v', "\"{DRIVE}\\Sub\\\"", 0,
                  "",
                  "+Drive/ -Drive/a.txt +Drive/Sub/ +Drive/Sub/b.txt "
                  "-Drive/cwd/"},
        QuoteCase{"QuotedDriveRootThenOption", 'w', "\"{DRIVE}\\\" /N", 0, "",
                  "-Drive/ +Drive/a.txt +Drive/Sub/ -Drive/Sub/b.txt "
                  "+Drive/cwd/ -Drive/cwd/x/"},
        // A script's parameter with a control byte in it, which the C
        // runtime does not quote: cut there, once the whole drive.
        QuoteCase{"LineFeedInsideParameter", 'h', "{DRIVE}\\\nx", 2, kControl,
                  kUntouched},
        QuoteCase{"VerticalTabInsideParameter", 'i', "{DRIVE}\\\vx", 2,
                  kControl, kUntouched},
        QuoteCase{"ByteOneInsideParameter", 'j', "{DRIVE}\\\x01x", 2, kControl,
                  kUntouched},
        // At the end of the line it is a blank, as a script's line end.
        QuoteCase{"LineFeedAtTheEnd", 'x', "{DRIVE}\\Sub /N\n", 0, "",
                  "+Drive/ -Drive/a.txt +Drive/Sub/ +Drive/Sub/b.txt "
                  "-Drive/cwd/"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
