// An unprivileged user clears a read-only tree of their own: files and
// folders, in one thread and in several, the whole tree or one folder of it.
// What others own in it the user cannot change, and is told so; the
// target's parent, cleared as a courtesy, is no failure. Under Wine a read-only
// file once refused every user but root ("Zugriff verweigert"), while Wine's
// own attrib cleared it: every case here runs as such a user.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

struct OwnTreeCase {
  const char* name;
  const char* layout;  // as Lay() takes it
  std::vector<std::string>
      theirs;  // entries root keeps; the rest is the user's
  std::vector<std::string> args;
  const char* output;  // as MatchOutput() takes it; null: not looked at
  std::string errors;  // lines, in any order
  int exitCode;
  const char* after;
  // The mode of what root keeps, where it is not as laid out: one that
  // lets the user look at its name but not open it.
  mode_t theirMode = 0;
};

void PrintTo(const OwnTreeCase& c, std::ostream* os) { *os << c.name; }

class OwnTreeTest : public TreeTest,
                    public testing::WithParamInterface<OwnTreeCase> {};

constexpr const char* kTree =
    "-. -T/ -T/a -T/Sub/ -T/Sub/b -T/Sub/Deep/ -T/Sub/Deep/c -T/z";
constexpr const char* kDenied = ": Zugriff verweigert{NL}";

TEST_P(OwnTreeTest, Run) {
  const OwnTreeCase& c = GetParam();
  if (std::string why; Stranger(&why) == static_cast<uid_t>(-1)) {
    GTEST_SKIP() << why;
  }
  Lay(c.layout);
  // Where root keeps it, the user may still pass through it.
  fs::permissions(base(), fs::perms::others_exec, fs::perm_options::add);
  if (c.theirMode) {
    for (const std::string& entry : c.theirs)
      ASSERT_EQ(chmod(At(entry).c_str(), c.theirMode), 0) << entry;
  }
  Launch launch;
  launch.args = ExpandArgs(*this, c.args);
  launch.in = Input::Null;
  Outcome outcome = RunAsStranger(base(), launch, c.theirs);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.errors;
  if (c.output) {
    EXPECT_EQ(MatchOutput(*this, c.output, outcome.output), "");
  }
  EXPECT_EQ(MatchErrors(*this, c.errors, outcome.errors), "");
  ExpectModes(c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OwnTreeTest,
    testing::Values(
        OwnTreeCase{"WholeTree",
                    kTree,
                    {},
                    {"{P:T}"},
                    "",
                    "",
                    0,
                    "+. +T/ +T/a +T/Sub/ +T/Sub/b +T/Sub/Deep/ +T/Sub/Deep/c "
                    "+T/z"},
        OwnTreeCase{"WholeTreeEchoedInOneThread",
                    kTree,
                    {},
                    {"{P:T}", "/v"},
                    "{LS:T}{LS:T/Sub}{LS:T/Sub/Deep}",
                    "",
                    0,
                    "+. +T/ +T/a +T/Sub/ +T/Sub/b +T/Sub/Deep/ +T/Sub/Deep/c "
                    "+T/z"},
        // Wine keeps these bits in an extended attribute, which a
        // read-only file refuses to its owner.
        OwnTreeCase{"HiddenAndSystemFiles",
                    "-. -T/ -T/h:h -T/s:s -T/Hid/:h -T/Hid/in",
                    {},
                    {"{P:T}"},
                    "",
                    "{NOTE:T/Hid/}{NL}",
                    0,
                    "+T/ +T/h +T/s +T/Hid/ -T/Hid/in"},
        OwnTreeCase{"OneFolder",
                    kTree,
                    {},
                    {"{P:T/Sub}", "/n"},
                    "",
                    "",
                    0,
                    "-. +T/ -T/a +T/Sub/ +T/Sub/b +T/Sub/Deep/ -T/Sub/Deep/c"},
        OwnTreeCase{"OneFile",
                    kTree,
                    {},
                    {"{P:T/Sub/b}"},
                    "",
                    "",
                    0,
                    "-. -T/ -T/a -T/Sub/ +T/Sub/b -T/Sub/Deep/c"},
        // The walk goes on past what it cannot change.
        OwnTreeCase{
            "FileOfAnotherIsReported",
            kTree,
            {"T/Sub/b"},
            {"{P:T}"},
            "",
            "Schreibschutz nicht entfernt: {P:T/Sub/b}" + std::string(kDenied),
            2,
            "+T/ +T/a +T/Sub/ -T/Sub/b +T/Sub/Deep/c +T/z"},
        // Only root's group may list it: the user is in no group of root's.
        OwnTreeCase{"FolderOfAnotherIsReportedAndPassedOver",
                    kTree,
                    {"T/Sub"},
                    {"{P:T}"},
                    "",
                    "Ordner nicht gelesen, Schreibschutz nicht entfernt: "
                    "{P:T/Sub/}" +
                        std::string(kDenied),
                    2,
                    "+T/ +T/a -T/Sub/ -T/Sub/b -T/Sub/Deep/c +T/z",
                    0550},
        OwnTreeCase{
            "FileTargetOfAnotherIsReported",
            kTree,
            {"T/a"},
            {"{P:T/a}"},
            "",
            "Schreibschutz nicht entfernt: {P:T/a}" + std::string(kDenied),
            2,
            "-T/ -T/a"},
        // What is another's and writable needs no change, even where the
        // user may not open it; what is read-only cannot be changed.
        OwnTreeCase{"WritableFileTargetOfAnotherIsNoFailure",
                    "-. -T/ +T/a",
                    {"T/a"},
                    {"{P:T/a}"},
                    "",
                    "",
                    0,
                    "-T/ +T/a",
                    0600},
        OwnTreeCase{"WritableParentOfAnotherIsNoFailure",
                    "+. -T/ -T/a",
                    {"."},
                    {"{P:T}"},
                    "",
                    "",
                    0,
                    "+. +T/ +T/a",
                    0701},
        // The parent is cleared through ".." as a courtesy: what the
        // user asked for was done all the same.
        OwnTreeCase{"ReadOnlyParentOfAnotherIsNoFailure",
                    "-. -T/ -T/a",
                    {"."},
                    {"{P:T}"},
                    "",
                    "",
                    0,
                    "-. +T/ +T/a"}),
    [](const auto& info) { return std::string(info.param.name); });

// The user is no member of the tests' groups either, or root's group would
// let it through what only root's group may open.
TEST(StrangerTest, HasNoneOfOurGroups) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "a Linux program shows it";
  std::string why;
  const uid_t user = Stranger(&why);
  if (user == static_cast<uid_t>(-1)) GTEST_SKIP() << why;
  const gid_t ours[] = {0, 4};
  ASSERT_EQ(setgroups(2, ours), 0);
  Launch launch;
  launch.executable = "/bin/cat";
  launch.args = {"/proc/self/status"};
  launch.in = Input::Null;
  launch.user = user;
  Outcome outcome = RunProgram(launch);
  setgroups(0, nullptr);
  const std::string id = std::to_string(user);
  std::istringstream lines(outcome.output);
  std::string groups = "none listed", uid, gid;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Groups:")) groups = line.substr(7);
    if (line.starts_with("Uid:")) uid = line;
    if (line.starts_with("Gid:")) gid = line;
  }
  EXPECT_EQ(groups.find_first_not_of(" \t"), std::string::npos) << groups;
  EXPECT_EQ(uid, "Uid:\t" + id + "\t" + id + "\t" + id + "\t" + id);
  EXPECT_EQ(gid, "Gid:\t" + id + "\t" + id + "\t" + id + "\t" + id);
}

}  // namespace
