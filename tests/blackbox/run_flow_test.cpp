// The run from command line to exit, case by case, on real folders.
#include <gtest/gtest.h>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

// One row of the table: what is laid out, how the program is called, and what it must have written
// and changed by its end. A row has no field for the exit code or for the error output: Run
// expects 0 for every row and works out the errors from the modes in after, so a case that is
// meant to fail does not fit here.
struct FlowCase {
  const char* name;
  const char* tree;  // laid out before the run
  // Written once for both builds: "/" starts an option here, and ExpandArgs() turns it and the
  // {P:...} paths into what the build at hand takes.
  std::vector<std::string> args;
  // Everything the program gets to read, so an empty text means that input ends at once. Mind the
  // hex escapes, which swallow each hex digit that follows: "\x1aj" is byte 26 and then "j" only
  // because j is no such digit.
  std::string input;
  std::string output;
  // "+" stands for writable and "-" for read-only. The list may name just a part of the tree, as
  // the file targets do, but Run also searches this text to decide whether a note is due, so
  // leaving entries out can change what is expected of the errors.
  const char* after;  // modes expected after the run
  // Rows that leave this out run on both builds.
  Only only = Only::Any;
};

// A folder with one file, one subfolder that is entered, and three that are
// not: a dot folder, a hidden one and a system one.
constexpr const char* kTree =
    "-. -T/ -T/a.txt -T/Sub/ -T/Sub/b.txt -T/.git/ -T/.git/c -T/Hid/:h "
    "-T/Hid/d -T/Sys/:s -T/Sys/e";
// The modes of kTree as laid out, without its ":h" and ":s", which are attributes for Lay(). A
// change to kTree has to be repeated here and in the three lists below.
constexpr const char* kUntouched =
    "-. -T/ -T/a.txt -T/Sub/ -T/Sub/b.txt -T/.git/ -T/.git/c -T/Hid/ -T/Hid/d "
    "-T/Sys/ -T/Sys/e";
// The plain walk. The three folders that are not entered are cleared themselves, being entries of
// T, while the file in each stays read-only. "." is cleared as well, as the parent of the target.
constexpr const char* kTreeCleared =
    "+. +T/ +T/a.txt +T/Sub/ +T/Sub/b.txt +T/.git/ -T/.git/c +T/Hid/ "
    "-T/Hid/d +T/Sys/ -T/Sys/e";
// The walk with H: this differs from the plain walk only in the files c, d and e, which are now
// reached.
constexpr const char* kAllCleared =
    "+. +T/ +T/a.txt +T/Sub/ +T/Sub/b.txt +T/.git/ +T/.git/c +T/Hid/ "
    "+T/Hid/d +T/Sys/ +T/Sys/e";
// The walk with N: Sub is cleared as an entry of T, but b.txt inside it is not, so Sub fares like
// the folders that are never entered.
constexpr const char* kFlatCleared =
    "+. +T/ +T/a.txt +T/Sub/ -T/Sub/b.txt +T/.git/ -T/.git/c +T/Hid/ "
    "-T/Hid/d +T/Sys/ -T/Sys/e";

// GoogleTest finds this by the type of its argument and names the row with it in its messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest builds a new fixture object for each row, so no member carries over from one case to
// the next.
class RunFlowTest : public TreeTest,
                    public testing::WithParamInterface<FlowCase> {};

// Judges a run twice, by what it reported and by the modes it left on disk, so that a silent
// change shows as well as a wrong text. The checks are EXPECT, not ASSERT: after a wrong exit code
// the output, the errors and the modes are still compared, and one run shows all that differs.
TEST_P(RunFlowTest, Run) {
  const FlowCase& c = GetParam();
  // GTEST_SKIP() returns from the body, so nothing is laid out or started for a row of the other
  // build.
  if (!RunsOn(c.only)) GTEST_SKIP() << "a case of the other build";
  // Has to come before the launch. Rows that expect the help screen or a declined question mostly
  // lay out a read-only tree too, as proof that nothing in it was touched.
  Lay(c.tree);
  Launch launch;
  launch.args = ExpandArgs(*this, c.args);
  launch.input = ExpandInput(c.input);
  Outcome outcome = RunProgram(launch);
  EXPECT_FALSE(outcome.timedOut);
  // Declining the question and getting the help screen count as success too. The error output is
  // added to the message, since it usually tells why a run failed.
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  // The matcher gives back an empty text on a match, so whatever it has to say turns up in the
  // failure message.
  EXPECT_EQ(MatchOutput(*this, c.output, outcome.output), "");
  // Nothing failed. The note comes where the walk went below T and left
  // the folders it does not enter read-only inside.
  const std::string after = c.after;
  // Of the four lists above only kTreeCleared has both parts. kUntouched and kFlatCleared keep
  // "-T/Sub/b.txt" and kAllCleared has "+T/.git/c", so they expect no errors at all, as do the
  // small trees without these names. A new row that walks kTree without H has to list both
  // entries, or the note will count as an unexpected error.
  if (after.find("+T/Sub/b.txt") != std::string::npos &&
      after.find("-T/.git/c") != std::string::npos)
    EXPECT_EQ(MatchNote(*this, {"T/.git/", "T/Hid/", "T/Sys/"}, outcome.errors),
              "");
  else
    EXPECT_EQ(outcome.errors, "");
  // Compared last and whatever came before, because a run can print the right text and still have
  // changed too much or too little.
  ExpectModes(c.after);
}

// The last argument makes each row's name part of the test's name, as in
// Table/RunFlowTest.Run/TreeWalk, so names must be unique and made of letters, digits and
// underscores. Rows come in pairs or groups that mark a border: only a lone "j" or "J" is a yes,
// while "Ja", " j", "j " and 300 times "j" leave the tree untouched. With "/sw" the pause follows
// a yes but not a no. A row whose input depends on how lines end is tied to one build: "j\r\n" is
// a yes on Windows and a no on POSIX, where the CR belongs to the answer.
INSTANTIATE_TEST_SUITE_P(
    Table, RunFlowTest,
    testing::Values(
        // Help
        FlowCase{"NoParameters",
                 "",
                 {},
                 "{RET}",
                 "{HELP}{PAUSE}",
                 "",
                 Only::Windows},
        FlowCase{"NoParametersEndOfInput",
                 "",
                 {},
                 "",
                 "{HELP}{PAUSE}",
                 "",
                 Only::Windows},
        FlowCase{"WindowsOptionFirstMeansNoTarget",
                 kTree,
                 {"/n", "{P:T}"},
                 "{RET}",
                 "{HELP}{PAUSE}",
                 kUntouched,
                 Only::Windows},
        FlowCase{"HelpOptionAfterTarget",
                 kTree,
                 {"{P:T}", "/?"},
                 "{RET}",
                 "{HELP}{PAUSE}",
                 kUntouched,
                 Only::Windows},
        FlowCase{"HelpAmongUnknownLetters",
                 kTree,
                 {"{P:T}", "/xq?z"},
                 "{RET}",
                 "{HELP}{PAUSE}",
                 kUntouched,
                 Only::Windows},
        FlowCase{"StarWithFolderPartAsksForHelp",
                 kTree,
                 {"*{D}x"},
                 "{RET}",
                 "{HELP}{PAUSE}",
                 kUntouched,
                 Only::Windows},

        // Folder targets
        FlowCase{"TreeWalk", kTree, {"{P:T}"}, "", "", kTreeCleared},
        FlowCase{"TreeWalkEchoesEveryEntry",
                 kTree,
                 {"{P:T}", "/v"},
                 "",
                 "{LS:T}{LS:T/Sub}",
                 kTreeCleared},
        FlowCase{"TrailingDelimiterWalksTheSame",
                 kTree,
                 {"{P:T/}", "/V"},
                 "",
                 "{LS:T}{LS:T/Sub}",
                 kTreeCleared},
        FlowCase{"FlatWalk", kTree, {"{P:T}", "/n"}, "", "", kFlatCleared},
        // H: hidden, system and dot folders are entered as every other.
        FlowCase{"HiddenEntersEveryFolder",
                 kTree,
                 {"{P:T}", "/H"},
                 "",
                 "",
                 kAllCleared},
        FlowCase{"HiddenFlatStaysFlat",
                 kTree,
                 {"{P:T}", "/nh"},
                 "",
                 "",
                 kFlatCleared},
        FlowCase{"FlatWalkEchoes",
                 kTree,
                 {"{P:T}", "/nv"},
                 "",
                 "{LS:T}",
                 kFlatCleared},
        FlowCase{"OptionsAsSeparateParameters",
                 kTree,
                 {"{P:T}", "/N", "/V"},
                 "",
                 "{LS:T}",
                 kFlatCleared},
        FlowCase{"SecondSlashInOptionIgnored",
                 kTree,
                 {"{P:T}", "/n/v"},
                 "",
                 "{LS:T}",
                 kFlatCleared,
                 Only::Windows},
        FlowCase{"EmptyFolderClearsItselfAndParent",
                 "-. -T/",
                 {"{P:T}", "/v"},
                 "",
                 "{LS:T}",
                 "+. +T/"},
        FlowCase{"DeepTree",
                 "-. -T/ -T/1/ -T/1/2/ -T/1/2/3/ -T/1/2/3/f",
                 {"{P:T}"},
                 "",
                 "",
                 "+. +T/ +T/1/ +T/1/2/ +T/1/2/3/ +T/1/2/3/f"},
        FlowCase{"HiddenTargetIsWalked",
                 "-. -T/:h -T/Sub/ -T/Sub/f",
                 {"{P:T}"},
                 "",
                 "",
                 "+. +T/ +T/Sub/ +T/Sub/f"},
        FlowCase{"DotFolderTargetIsWalked",
                 "-. -.T/ -.T/Sub/ -.T/Sub/f",
                 {"{P:.T}"},
                 "",
                 "",
                 "+. +.T/ +.T/Sub/ +.T/Sub/f"},

        // File targets
        FlowCase{"FileTarget",
                 kTree,
                 {"{P:T/a.txt}"},
                 "",
                 "",
                 "-. -T/ +T/a.txt -T/Sub/"},
        FlowCase{"FileTargetEchoesWholePath",
                 kTree,
                 {"{P:T/a.txt}", "/v"},
                 "",
                 " {P:T/a.txt}",
                 "-. -T/ +T/a.txt"},
        FlowCase{"FileTargetIgnoresNoSubDir",
                 kTree,
                 {"{P:T/a.txt}", "/n"},
                 "",
                 "",
                 "-. -T/ +T/a.txt"},

        // The question
        FlowCase{"AskYes",
                 kTree,
                 {"{P:T}", "/s"},
                 "j{RET}",
                 "{ASK:T}",
                 kTreeCleared},
        FlowCase{"AskYesCapital",
                 kTree,
                 {"{P:T}", "/S"},
                 "J{RET}",
                 "{ASK:T}",
                 kTreeCleared},
        FlowCase{
            "AskNo", kTree, {"{P:T}", "/s"}, "n{RET}", "{ASK:T}", kUntouched},
        FlowCase{"AskJaIsNo",
                 kTree,
                 {"{P:T}", "/s"},
                 "Ja{RET}",
                 "{ASK:T}",
                 kUntouched},
        FlowCase{"AskLeadingSpaceIsNo",
                 kTree,
                 {"{P:T}", "/s"},
                 " j{RET}",
                 "{ASK:T}",
                 kUntouched},
        FlowCase{"AskTrailingSpaceIsNo",
                 kTree,
                 {"{P:T}", "/s"},
                 "j {RET}",
                 "{ASK:T}",
                 kUntouched},
        FlowCase{"AskEmptyLineIsNo",
                 kTree,
                 {"{P:T}", "/s"},
                 "{RET}",
                 "{ASK:T}",
                 kUntouched},
        FlowCase{"AskEndOfInputIsNo",
                 kTree,
                 {"{P:T}", "/s"},
                 "",
                 "{ASK:T}",
                 kUntouched},
        FlowCase{"AskLongLineIsNo",
                 kTree,
                 {"{P:T}", "/s"},
                 std::string(300, 'j') + "{RET}",
                 "{ASK:T}",
                 kUntouched},
        // The help screen offers A=Ask; a user who typed /A once got no
        // question and the tree changed at once.
        FlowCase{"AAsksToo",
                 kTree,
                 {"{P:T}", "/a"},
                 "j{RET}",
                 "{ASK:T}",
                 kTreeCleared},
        FlowCase{"ADeclinedChangesNothing",
                 kTree,
                 {"{P:T}", "/A"},
                 "",
                 "{ASK:T}",
                 kUntouched},
        FlowCase{"AskDeclinedSkipsPause",
                 kTree,
                 {"{P:T}", "/sw"},
                 "n{RET}",
                 "{ASK:T}",
                 kUntouched},
        FlowCase{"AskThenPause",
                 kTree,
                 {"{P:T}", "/sw"},
                 "j{RET}{RET}",
                 "{ASK:T}{PAUSE}",
                 kTreeCleared},
        FlowCase{"AskNamesSubfoldersForAFile",
                 kTree,
                 {"{P:T/a.txt}", "/sn"},
                 "j{RET}",
                 "{ASK:T/a.txt}",
                 "-T/ +T/a.txt"},
        FlowCase{"AskThenEcho",
                 "-. -T/",
                 {"{P:T}", "/sv"},
                 "j{RET}",
                 "{ASK:T}{LS:T}",
                 "+. +T/"},

        // The pause
        FlowCase{"WaitAfterWork",
                 kTree,
                 {"{P:T}", "/w"},
                 "{RET}",
                 "{PAUSE}",
                 kTreeCleared},
        FlowCase{"WaitEndOfInput",
                 kTree,
                 {"{P:T}", "/w"},
                 "",
                 "{PAUSE}",
                 kTreeCleared},
        FlowCase{"WaitAfterEcho",
                 "-. -T/",
                 {"{P:T}", "/vw"},
                 "anything{RET}",
                 "{LS:T}{PAUSE}",
                 "+. +T/"},

        // Windows input: a line ends with CR, and an LF right after it is
        // taken too; byte 26 ends input for good.
        FlowCase{"WindowsCrLfEndsTheAnswer",
                 kTree,
                 {"{P:T}", "/s"},
                 "j\r\n",
                 "{ASK:T}",
                 kTreeCleared,
                 Only::Windows},
        FlowCase{"WindowsLineFeedAloneIsPartOfAnswer",
                 kTree,
                 {"{P:T}", "/s"},
                 "j\nx\r\n",
                 "{ASK:T}",
                 kUntouched,
                 Only::Windows},
        FlowCase{"WindowsCrAloneEndsTheAnswer",
                 kTree,
                 {"{P:T}", "/sw"},
                 "j\rx\r\n",
                 "{ASK:T}{PAUSE}",
                 kTreeCleared,
                 Only::Windows},
        FlowCase{"EndOfInputByteEndsTheAnswer",
                 kTree,
                 {"{P:T}", "/sw"},
                 "j\x1a{RET}",
                 "{ASK:T}{PAUSE}",
                 kTreeCleared},
        FlowCase{"EndOfInputByteFirstIsNo",
                 kTree,
                 {"{P:T}", "/s"},
                 "\x1aj{RET}",
                 "{ASK:T}",
                 kUntouched},

        // POSIX input: a line ends with LF alone, CR is an ordinary byte.
        FlowCase{"PosixCarriageReturnIsPartOfAnswer",
                 kTree,
                 {"{P:T}", "/s"},
                 "j\r\n",
                 "{ASK:T}",
                 kUntouched,
                 Only::Posix},
        FlowCase{"PosixAnswerEndsAtLineFeed",
                 kTree,
                 {"{P:T}", "/s"},
                 "j\nx\n",
                 "{ASK:T}",
                 kTreeCleared,
                 Only::Posix}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
