// The POSIX build walks no tree from "/", under any name that leads there,
// unless told --no-preserve-root. Each case runs as a user who owns nothing
// but the test's tree, so that a walk that went ahead changes nothing else
// and shows in that tree.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sstream>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

// No account has this id, so it owns nothing outside the tree; nobody
// (65534) may own the files of other tests that run meanwhile.
constexpr uid_t kStranger = 61613;

constexpr const char* kTree = "-. -T/ -T/a -T/Sub/ -T/Sub/b";
constexpr const char* kUntouched = kTree;
constexpr const char* kRefused =
    "Wurzelordner / wird nur mit --no-preserve-root durchlaufen: ";

// The tree, made the stranger's, with T/up a link to "/".
class RootTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    if (!RunsOn(Only::Posix)) GTEST_SKIP() << "Windows has no such root";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    Lay(kTree);
    Link("/", "T/up");
    for (const char* path : {".", "T", "T/a", "T/Sub", "T/Sub/b", "T/up"})
      ASSERT_EQ(lchown(At(path).c_str(), kStranger, kStranger), 0) << path;
  }

  Outcome Run(const std::vector<std::string>& args, const std::string& input,
              long refusedCall = -1) {
    Launch launch;
    // Taken as they stand: ExpandArgs would make a leading "/" an option.
    for (const std::string& arg : args)
      launch.args.push_back(arg[0] == '/' ? arg : ExpandArgs(*this, {arg})[0]);
    launch.input = ExpandInput(input);
    launch.user = kStranger;
    launch.refusedCall = refusedCall;
    return RunProgram(launch);
  }
};

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string output;
  std::string errors;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RootRefusalTest : public RootTest,
                        public testing::WithParamInterface<RefusalCase> {};

TEST_P(RootRefusalTest, WalksNothing) {
  const RefusalCase& c = GetParam();
  Outcome outcome = Run(c.args, c.input);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 2) << outcome.errors;
  EXPECT_EQ(MatchOutput(*this, c.output, outcome.output), "");
  EXPECT_EQ(MatchErrors(*this, c.errors, outcome.errors), "");
  ExpectModes(kUntouched);
}

std::string RefusedLine(const std::string& target) {
  return kRefused + target + "{NL}";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RootRefusalTest,
    testing::Values(
        RefusalCase{"Slash", {"/"}, "", "", RefusedLine("/")},
        RefusalCase{"SlashTwice", {"//"}, "", "", RefusedLine("//")},
        RefusalCase{"UpFromTheTree",
                    {"{P:T}/../../.."},
                    "",
                    "",
                    RefusedLine("{P:T}/../../..")},
        RefusalCase{
            "LinkToRoot", {"{P:T/up}"}, "", "", RefusedLine("{P:T/up}")},
        // Every target is checked before any is walked.
        RefusalCase{
            "RootAfterAnotherTarget", {"{P:T}", "/"}, "", "", RefusedLine("/")},
        RefusalCase{"EachRootNamed",
                    {"/", "{P:T/a}", "//"},
                    "",
                    "",
                    RefusedLine("/") + RefusedLine("//")},
        // Refused before the question, which would name "/" as a target.
        RefusalCase{
            "BeforeTheQuestion", {"-s", "/"}, "j{RET}", "", RefusedLine("/")},
        RefusalCase{"WaitsWhenAskedTo",
                    {"-w", "/"},
                    "{RET}",
                    "{PAUSE}",
                    RefusedLine("/")},
        RefusalCase{"PreserveRootIsTheDefault",
                    {"--preserve-root", "/"},
                    "",
                    "",
                    RefusedLine("/")},
        RefusalCase{"LastOfTheTwoCounts",
                    {"--no-preserve-root", "/", "--preserve-root"},
                    "",
                    "",
                    RefusedLine("/")},
        // H enters more folders, never fewer guards.
        RefusalCase{"HiddenToo", {"-H", "/"}, "", "", RefusedLine("/")}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A flat walk changes only the entries of "/" itself. None of them is the
// stranger's, so each read-only one is a failure to clear, and the rest are
// left as they are; nothing below them is reached.
TEST_F(RootTest, FlatWalkOfRootIsNotRefused) {
  Outcome outcome = Run({"-n", "/"}, "");
  EXPECT_FALSE(outcome.timedOut);
  const std::vector<std::string> lines = Lines(outcome.errors);
  EXPECT_EQ(outcome.exitCode, lines.empty() ? 0 : 2) << outcome.errors;
  const std::string notCleared = "Schreibschutz nicht entfernt: /";
  for (const std::string& line : lines) {
    ASSERT_EQ(line.compare(0, notCleared.size(), notCleared), 0) << line;
    const std::string entry = line.substr(notCleared.size());
    EXPECT_EQ(entry.find('/'), std::string::npos) << line;
  }
  EXPECT_EQ(outcome.output, "");
  ExpectModes(kUntouched);
}

// --no-preserve-root lets the walk of "/" begin. So that it cannot go
// further, the listing call fails: the one line tells that the walk was
// started and ended at its first listing.
TEST_F(RootTest, NoPreserveRootStartsTheWalk) {
  Outcome outcome =
      Run({"--no-preserve-root", "/"}, "", static_cast<long>(SYS_getdents64));
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.errors, "Ordner nicht gelesen: /: Ein-/Ausgabefehler\n");
  ExpectModes(kUntouched);
}

}  // namespace
