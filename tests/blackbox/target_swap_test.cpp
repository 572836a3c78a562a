// A target is walked only as what was looked at and asked about. The owner
// of a share once renamed the target away while the question of S waited,
// and put a link to "/" in its place: the answer started a walk of the
// whole system. Each case runs as a user who owns nothing but the test's
// tree (Tovrila.exe on a drive letter mapped into it), so that a walk that
// went astray changes nothing else, and its echo shows where it went.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

struct SwapCase {
  const char* name;
  char letter;         // one per case, so that cases may run side by side
  const char* target;  // below the tree, swapped after the question
  // What is put in its place: a link to this, a plain file for "", and
  // nothing for null.
  const char* linkTarget;
  bool folder;
  bool gone = false;  // said out of reach, not changed
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kTree =
    "-. -Share/ -Share/v/ -Share/v/a -Share/v/Sub/ -Share/v/Sub/b -Share/f "
    "-Outside/ -Outside/o -Outside/In/ -Outside/In/p";

class TargetSwapTest : public TreeTest,
                       public testing::WithParamInterface<SwapCase> {};

TEST_P(TargetSwapTest, ChangedTargetIsRefused) {
  const SwapCase& c = GetParam();
  if (std::string why; Stranger(&why) == static_cast<uid_t>(-1)) {
    GTEST_SKIP() << why;
  }
  Lay(kTree);
  const bool windows = TheProgram().Windows();
  std::string target = Host(c.target);
  if (windows) {
    const std::string letter = MapDrive(c.letter, ".");
    ASSERT_NE(letter, "");
    target = letter + "\\" + c.target;
    std::replace(target.begin(), target.end(), '/', '\\');
  }
  const std::string linkTarget =
      !c.linkTarget || c.linkTarget[0] == '/' || !c.linkTarget[0]
          ? std::string(c.linkTarget ? c.linkTarget : "")
          : At(c.linkTarget).string();
  Launch launch;
  launch.args = {target, windows ? "/SV" : "-sv"};
  launch.input = ExpandInput("j{RET}");
  bool swapped = false;
  launch.whenReading = [&] {
    swapped = std::rename(At(c.target).c_str(),
                          (At(c.target).string() + ".away").c_str()) == 0;
    if (!c.linkTarget) return;
    if (linkTarget.empty()) {
      std::FILE* file =
          swapped ? std::fopen(At(c.target).c_str(), "w") : nullptr;
      swapped = file && std::fclose(file) == 0;
    } else
      swapped =
          swapped && symlink(linkTarget.c_str(), At(c.target).c_str()) == 0;
  };
  Outcome outcome = RunAsStranger(base(), launch);
  ASSERT_TRUE(swapped);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 2) << outcome.errors;
  const std::string newLine = windows ? "\r\n" : "\n";
  const std::string shownTarget =
      c.folder ? target + (windows ? "\\" : "/") : target;
  // The question, and of a file its echo, which comes before its change.
  EXPECT_EQ(outcome.output, "Aus " + target + " und allen Unterverzeichnissen" +
                                newLine + "entfernen ??  (J/N) " +
                                (c.folder ? "" : " " + target));
  const std::string line =
      c.gone
          ? "Ziel nicht erreichbar: " + shownTarget +
                ": Datei oder Ordner nicht gefunden{NL}"
          : "Ziel inzwischen ausgetauscht, nicht bearbeitet: " + shownTarget +
                "{NL}";
  EXPECT_EQ(MatchErrors(*this, line, outcome.errors), "");
  ExpectModes(c.folder ? "-. -Share/ -Share/v.away/ -Share/v.away/a "
                         "-Share/v.away/Sub/ -Share/v.away/Sub/b -Share/f "
                         "-Outside/ -Outside/o -Outside/In/ -Outside/In/p"
                       : "-. -Share/ -Share/v/ -Share/v/a -Share/f.away "
                         "-Outside/ -Outside/o -Outside/In/ -Outside/In/p");
}

// Every target is looked at before the first question: a later one
// swapped while an earlier one is asked about is left alone as swapped,
// not looked at afresh and walked where the link now leads.
TEST_F(TargetSwapTest, LaterTargetSwappedDuringAnEarlierQuestion) {
  if (std::string why; Stranger(&why) == static_cast<uid_t>(-1)) {
    GTEST_SKIP() << why;
  }
  Lay(kTree);
  const bool windows = TheProgram().Windows();
  std::string first = Host("Share/f");
  std::string later = Host("Share/v");
  if (windows) {
    const std::string letter = MapDrive('h', ".");
    ASSERT_NE(letter, "");
    first = letter + "\\Share\\f";
    later = letter + "\\Share\\v";
  }
  Launch launch;
  launch.args = {first, later, windows ? "/SV" : "-sv"};
  launch.input = ExpandInput("j{RET}j{RET}");
  bool swapped = false;
  launch.whenReading = [&] {
    swapped = std::rename(At("Share/v").c_str(),
                          (At("Share/v").string() + ".away").c_str()) == 0 &&
              symlink("/", At("Share/v").c_str()) == 0;
  };
  Outcome outcome = RunAsStranger(base(), launch);
  ASSERT_TRUE(swapped);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 2) << outcome.errors;
  const std::string newLine = windows ? "\r\n" : "\n";
  const auto question = [&](const std::string& target) {
    return "Aus " + target + " und allen Unterverzeichnissen" + newLine +
           "entfernen ??  (J/N) ";
  };
  EXPECT_EQ(outcome.output,
            question(first) + " " + first + newLine + question(later));
  EXPECT_EQ(MatchErrors(*this,
                        "Ziel inzwischen ausgetauscht, nicht bearbeitet: " +
                            later + (windows ? "\\" : "/") + "{NL}",
                        outcome.errors),
            "");
  ExpectModes(
      "-. -Share/ -Share/v.away/ -Share/v.away/a -Share/v.away/Sub/ "
      "-Share/v.away/Sub/b +Share/f -Outside/ -Outside/o -Outside/In/ "
      "-Outside/In/p");
}

INSTANTIATE_TEST_SUITE_P(
    Table, TargetSwapTest,
    testing::Values(
        SwapCase{"FolderForALinkToTheRoot", 'e', "Share/v", "/", true},
        SwapCase{"FolderForALinkToAnotherFolder", 'f', "Share/v", "Outside",
                 true},
        SwapCase{"FileForALinkToAnotherFile", 'g', "Share/f", "Outside/o",
                 false},
        // A folder no longer one, or gone: nothing walked, and
        // said so.
        SwapCase{"FolderForALinkToAFile", 'a', "Share/v", "Outside/o", true},
        SwapCase{"FolderForAFile", 'b', "Share/v", "", true},
        SwapCase{"FolderGone", 'd', "Share/v", nullptr, true, true},
        SwapCase{"FileGone", 'y', "Share/f", nullptr, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
