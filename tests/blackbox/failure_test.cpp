// What the program could not do it says, on standard error, and ends with
// exit code 2; it takes every target it is given; and no name of the tree
// reaches the terminal with its control characters.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

// One row: args, input, output and errors are in the shorthand and expanded at run time for the
// build under test; after is the tree's expected state, minus for read-only and plus for writable.
// The field only stands last with a default, so rows meant for both builds leave it out.
struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string output;
  std::string errors;  // lines, in any order
  int exitCode;
  const char* after;
  Only only = Only::Any;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kTree =
    "-. -T/ -T/a.txt -T/Sub/ -T/Sub/b.txt -U/ -U/c -W/ -W/d";
constexpr const char* kUntouched =
    "-. -T/ -T/a.txt -T/Sub/ -T/Sub/b.txt -U/ -U/c -W/ -W/d";
// Ends a line that kMissing and a target have begun; MatchErrors turns {NL} into the build's line
// end.
constexpr const char* kNotFound = ": Datei oder Ordner nicht gefunden{NL}";

class FailureTest : public TreeTest,
                    public testing::WithParamInterface<FailureCase> {};

// Lays a fresh tree for the row, runs the program once and compares everything it left. The checks
// do not stop at the first difference, so one run shows a wrong exit code together with the output
// and modes that belong to it.
TEST_P(FailureTest, Run) {
  const FailureCase& c = GetParam();
  if (!RunsOn(c.only)) GTEST_SKIP() << "a case of the other build";
  Lay(kTree);
  Launch launch;
  launch.args = ExpandArgs(*this, c.args);
  launch.input = ExpandInput(c.input);
  Outcome outcome = RunProgram(launch);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(MatchOutput(*this, c.output, outcome.output), "");
  EXPECT_EQ(MatchErrors(*this, c.errors, outcome.errors), "");
  ExpectModes(c.after);
}

const std::string kMissing = std::string("Ziel nicht erreichbar: ");

INSTANTIATE_TEST_SUITE_P(
    Table, FailureTest,
    testing::Values(
        // A target that is not there: once said nothing and ended with 0.
        FailureCase{"MissingTarget",
                    {"{P:T/none}", "/v"},
                    "",
                    "",
                    kMissing + "{P:T/none}" + kNotFound,
                    2,
                    kUntouched},
        FailureCase{"MissingTargetBetweenOthers",
                    {"{P:T/a.txt}", "{P:none}", "{P:U}"},
                    "",
                    "",
                    kMissing + "{P:none}" + kNotFound,
                    2,
                    "+. -T/ +T/a.txt -T/Sub/ +U/ +U/c -W/ -W/d"},
        FailureCase{"MissingTargetWithPause",
                    {"{P:none}", "/w"},
                    "{RET}",
                    "{PAUSE}",
                    kMissing + "{P:none}" + kNotFound,
                    2,
                    kUntouched},
        // Tovrila.exe drops an empty target from its line (for POSIX see
        // PosixEmptyParameterIsSaid).
        FailureCase{"WindowsEmptyTargetIsDropped",
                    {"", "{P:U}", "/s"},
                    "j{RET}",
                    "{ASK:U}",
                    "",
                    0,
                    "+. -T/ -T/a.txt +U/ +U/c -W/",
                    Only::Windows},
        FailureCase{"NonOptionBetweenOptionsIsATarget",
                    {"{P:T}", "tovrila-no-such-entry", "/n"},
                    "",
                    "",
                    kMissing + "{BARE:tovrila-no-such-entry}" + kNotFound,
                    2,
                    "+. +T/ +T/a.txt +T/Sub/ -T/Sub/b.txt -U/"},

        // Every target, in the order given, each as it would be alone.
        FailureCase{"TwoTargets",
                    {"{P:T}", "{P:U}"},
                    "",
                    "",
                    "",
                    0,
                    "+. +T/ +T/a.txt +T/Sub/ +T/Sub/b.txt +U/ +U/c -W/ -W/d"},
        FailureCase{"ThreeTargetsEchoedInOrder",
                    {"{P:U}", "{P:T/Sub}", "{P:T/a.txt}", "/v"},
                    "",
                    "{LS:U}{LS:T/Sub} {P:T/a.txt}",
                    "",
                    0,
                    "+. +T/ +T/a.txt +T/Sub/ +T/Sub/b.txt +U/ +U/c -W/ -W/d"},
        FailureCase{"EachTargetAskedOneDeclined",
                    {"{P:T}", "{P:U}", "{P:W}", "/s"},
                    "j{RET}n{RET}j{RET}",
                    "{ASK:T}{ASK:U}{ASK:W}",
                    "",
                    0,
                    "+. +T/ +T/a.txt +T/Sub/b.txt -U/ -U/c +W/ +W/d"},
        // Once glued to the end of the echo before it.
        FailureCase{"QuestionAfterAnEchoStartsItsOwnLine",
                    {"{P:T/a.txt}", "{P:U}", "/sv"},
                    "j{RET}j{RET}",
                    "{ASK:T/a.txt} {P:T/a.txt}{NL}{ASK:U}{LS:U}",
                    "",
                    0,
                    "+. -T/ +T/a.txt -T/Sub/ -T/Sub/b.txt +U/ +U/c -W/ -W/d"},
        FailureCase{"EveryTargetDeclinedSkipsThePause",
                    {"{P:T}", "{P:U}", "/sw"},
                    "n{RET}n{RET}",
                    "{ASK:T}{ASK:U}",
                    "",
                    0,
                    kUntouched},
        FailureCase{"FirstDeclinedThenPause",
                    {"{P:T}", "{P:U}", "/sw"},
                    "n{RET}j{RET}{RET}",
                    "{ASK:T}{ASK:U}{PAUSE}",
                    "",
                    0,
                    "-T/ -T/a.txt +. +U/ +U/c -W/"},

        // Tovrila.exe keeps its rules: "-n" is a name, "*" too.
        FailureCase{"WindowsOtherOptionCharIsATarget",
                    {"{P:T}", "-n"},
                    "",
                    "",
                    kMissing + "{BARE:-n}" + kNotFound,
                    2,
                    "+. +T/ +T/a.txt +T/Sub/ +T/Sub/b.txt -U/",
                    Only::Windows},
        FailureCase{"WindowsBareStarIsNoHelp",
                    {"*"},
                    "",
                    "",
                    kMissing + "{BARE:*}: Ungültiger Name{NL}",
                    2,
                    kUntouched,
                    Only::Windows},

        // POSIX: options anywhere before "--", long options.
        FailureCase{"PosixOptionBeforeTarget",
                    {"-nv", "{P:T}"},
                    "",
                    "{LS:T}",
                    "",
                    0,
                    "+. +T/ +T/a.txt +T/Sub/ -T/Sub/b.txt",
                    Only::Posix},
        FailureCase{"PosixDoubleDashEndsOptions",
                    {"-n", "--", "{P:T}", "-v"},
                    "",
                    "",
                    kMissing + "-v" + kNotFound,
                    2,
                    "+. +T/ +T/a.txt +T/Sub/ -T/Sub/b.txt",
                    Only::Posix},
        FailureCase{"PosixOtherOptionCharIsATarget",
                    {"{P:T}", "{X}tovrila-no-such-entry"},
                    "",
                    "",
                    kMissing + "/tovrila-no-such-entry" + kNotFound,
                    2,
                    "+. +T/ +T/a.txt +T/Sub/ +T/Sub/b.txt",
                    Only::Posix},
        FailureCase{"PosixLongOptions",
                    {"--verbose", "{P:T}", "--no-subdirs"},
                    "",
                    "{LS:T}",
                    "",
                    0,
                    "+. +T/ +T/a.txt +T/Sub/ -T/Sub/b.txt",
                    Only::Posix},
        FailureCase{"PosixLongAskAndWait",
                    {"{P:U}", "--ask", "--wait"},
                    "j{RET}{RET}",
                    "{ASK:U}{PAUSE}",
                    "",
                    0,
                    "-T/ +U/ +U/c",
                    Only::Posix},
        FailureCase{"PosixVersion",
                    {"--version"},
                    "",
                    "tovrila " TOVRILA_VERSION "{NL}",
                    "",
                    0,
                    kUntouched,
                    Only::Posix},
        FailureCase{"PosixUnknownLongOptionDoesNothing",
                    {"{P:T}", "--verbos"},
                    "",
                    "",
                    "Unbekannte Option: --verbos{NL}",
                    2,
                    kUntouched,
                    Only::Posix},
        // An empty parameter once hid every parameter after it, and then
        // read "Ziel nicht erreichbar: : ...". A script's empty variable:
        // said as such, not asked about, and the next target is cleared.
        FailureCase{"PosixEmptyParameterIsSaid",
                    {"", "{P:U}", "/s"},
                    "j{RET}",
                    "{ASK:U}",
                    "Leeres Ziel{NL}",
                    2,
                    "+. -T/ +U/ +U/c",
                    Only::Posix}),
    [](const auto& info) { return std::string(info.param.name); });

using FailureLineTest = TreeTest;

// A name chosen by whoever can write to the tree: ESC ] 0 ; ... BEL retitled
// the terminal of the user who echoed it, and ESC [ 2 J cleared it.
const std::string kHostile = "t\x1b]0;owned\x07\x1b[2J";
// One question mark for each control character: ESC, BEL and ESC give three, the last two side by
// side. The printable rest stays.
const std::string kHostileShown = "t?]0;owned??[2J";

// Display and access are checked apart: the echo has to show the replaced names, while the modes
// prove that the files were reached under their real ones.
TEST_F(FailureLineTest, EchoShowsControlCharactersAsQuestionMarks) {
  // The literal is split because a hex escape takes in every hex digit after it: unsplit, the 1
  // would belong to \x9b.
  const std::string c1 =
      "c\xc2\x9b"
      "1m";  // CSI as a C1 control in UTF-8
  // Split for the same reason, as b and e are hex digits. A filter that replaced whatever is not
  // ASCII would fail on this name.
  const std::string kept =
      "\xc3\xbc"
      "ber";  // no control: shown as it is
  Lay("-. -T/");
  // Lay has made T read-only, and a new file needs a writable folder.
  fs::permissions(At("T"), fs::perms::owner_write, fs::perm_options::add);
  for (const std::string& name : {kHostile, c1, kept}) {
    std::ofstream(At("T") / name) << name;
    fs::permissions(At("T") / name, fs::perms::owner_write,
                    fs::perm_options::remove);
  }
  Outcome outcome = Clear(*this, {"{P:T}", "/nv"});
  // Wine lists no alternate name for a name with an ESC, and no Win32 call
  // takes the name itself: Tovrila.exe reaches it by its file ID.
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(outcome.errors, "");
  // Searched one by one, since the listing's order is open and {LS:T} would look for the names as
  // they are on disk. The two bytes of the C1 control come out as one question mark.
  for (const std::string& shown :
       {" " + kHostileShown, std::string(" c?1m"), " " + kept}) {
    EXPECT_NE(outcome.output.find(OutputText(shown)), std::string::npos)
        << Printable(outcome.output);
  }
  // Finding the shown form does not prove that the raw bytes were not written as well.
  EXPECT_EQ(outcome.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(outcome.output.find("\xc2\x9b"), std::string::npos);
  // Reached all the same.
  ExpectModes("+T/" + kHostile + " +T/" + c1 + " +T/" + kept);
}

// An immutable file keeps its read-only bit against the program, which forces the failure line
// that has to show the name.
TEST_F(FailureLineTest, FailureLineShowsControlCharactersAsQuestionMarks) {
  Lay("-. -T/");
  fs::permissions(At("T"), fs::perms::owner_write, fs::perm_options::add);
  std::ofstream(At("T") / kHostile) << "x";
  fs::permissions(At("T") / kHostile, fs::perms::owner_write,
                  fs::perm_options::remove);
  fs::permissions(At("T"), fs::perms::owner_write, fs::perm_options::remove);
  // Comes after the changes of mode, since an immutable file takes none.
  if (!Freeze("T/" + kHostile)) GTEST_SKIP() << "no immutable files here";
  Outcome outcome = Clear(*this, {"{P:T}", "/n"});
  EXPECT_EQ(outcome.exitCode, 2);
  // Exactly one line is allowed, so the other entries of the walk must be cleared without
  // complaint.
  EXPECT_EQ(MatchErrors(*this,
                        "Schreibschutz nicht entfernt: {P:T/" + kHostileShown +
                            "}: Zugriff verweigert{NL}",
                        outcome.errors),
            "");
}

// A Windows command line ends a parameter at a control character outside
// quotes, so only the POSIX build can be given such a target.
TEST_F(FailureLineTest, TargetIsShownSafely) {
  if (TheProgram().Windows()) GTEST_SKIP() << "no such parameter on Windows";
  Lay("-. -T/");
  const std::string name = "Q\x1b[2J";
  fs::create_directory(At(name));
  Launch launch;
  // The first target exists; the second, longer by an x, does not. Both names carry ESC, so the
  // question and the error line are each put to the test.
  launch.args =
      ExpandArgs(*this, {"{P:" + name + "}", "{P:" + name + "x}", "/s"});
  // The existing folder is declined and the missing one accepted. A missing target is still asked
  // about, and its error line follows only because the answer was yes.
  launch.input = ExpandInput("n{RET}j{RET}");
  Outcome outcome = RunProgram(launch);
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(MatchOutput(*this, "{ASK:Q?[2J}{ASK:Q?[2Jx}", outcome.output), "");
  EXPECT_EQ(
      MatchErrors(*this, kMissing + "{P:Q?[2Jx}" + kNotFound, outcome.errors),
      "");
}

// The link leads to Outside/file, which alone gains the write bit: the link's folder and the
// file's own both stay read-only.
TEST_F(FailureLineTest, LinkToAFileNamedAsTargetIsFollowed) {
  Lay("-. -T/ -Outside/ -Outside/file");
  Link(At("Outside/file"), "T/named");
  Outcome outcome = Clear(*this, {"{P:T/named}"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectModes("-T/ -Outside/ +Outside/file");
}

// On one terminal the failure line starts a line of its own, and the echo
// goes on after it; standard output itself gets no byte more.
TEST_F(FailureLineTest, FailureLineNeverRunsIntoTheEcho) {
  if (TheProgram().Windows()) GTEST_SKIP() << "a POSIX terminal";
  Lay("-. -T/");
  // The missing target stands between two walks of T, so its failure line has echo before and
  // after it. The echo itself writes no line end.
  std::vector<std::string> args =
      ExpandArgs(*this, {"{P:T}", "{P:none}", "{P:T}", "-v"});
  int terminal = -1;
  // The child gets the terminal as standard input, output and error, so that both streams meet on
  // one screen.
  pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The pointers reach into args, which lives on in the child until execv replaces the process.
    // execv needs the null pointer at the end.
    std::vector<char*> argv{const_cast<char*>(TheProgram().path.c_str())};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, and 127 fails the check for 2 below.
    _exit(127);
  }
  std::string screen;
  char buffer[4096];
  // Read to the end before waiting, as a child blocked on a full terminal could not exit. On Linux
  // the read fails with EIO once the child's side is closed, so an error ends the loop as normally
  // as 0 does.
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
    screen.append(buffer, static_cast<std::size_t>(got));
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  // The terminal turns each line end into CR LF.
  const std::string failure = "\r\nZiel nicht erreichbar: " + Host("none") +
                              ": Datei oder Ordner nicht gefunden\r\n";
  std::size_t at = screen.find(failure);
  ASSERT_NE(at, std::string::npos) << Printable(screen);
  // Each echoed name begins with a space, so the second walk must go on right after the failure's
  // line end, with no blank line between.
  EXPECT_EQ(screen.substr(at + failure.size(), 1), " ") << Printable(screen);
}

}  // namespace
