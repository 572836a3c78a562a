// Drives, which only Windows has: a fixture folder is mapped to a drive
// letter of the Wine prefix, so its root lists no "." and "..". A walk of a
// whole drive that went astray would reach past the tree, so it runs as a
// user who owns nothing but the tree, in that user's prefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

struct DriveCase {
  const char* name;
  char letter;         // one per case, so that cases may run side by side
  const char* mapped;  // the folder the letter maps onto
  std::vector<std::string> args;  // "{DRIVE}" is the letter and its colon
  std::string output;
  const char* after;
};

void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kDrive =
    "-. -Root/ -Root/a -Root/Sub/ -Root/Sub/b -Root/Hid/:h -Root/Hid/c";
// The root is no entry of its own listing; it is cleared as the ".." of the
// subfolder that is entered.
constexpr const char* kDriveCleared =
    "-. +Root/ +Root/a +Root/Sub/ +Root/Sub/b +Root/Hid/ -Root/Hid/c";

class DriveTest : public TreeTest,
                  public testing::WithParamInterface<DriveCase> {};

TEST_P(DriveTest, Run) {
  const DriveCase& c = GetParam();
  if (!TheProgram().Windows()) GTEST_SKIP() << "no drives here";
  if (std::string why; Stranger(&why) == static_cast<uid_t>(-1)) {
    GTEST_SKIP() << why;
  }
  Lay(kDrive);
  const std::string letter = MapDrive(c.letter, c.mapped);
  ASSERT_NE(letter, "");
  auto drive = [&](std::string text) {
    for (std::size_t at; (at = text.find("{DRIVE}")) != std::string::npos;)
      text.replace(at, 7, letter);
    return text;
  };
  Launch launch;
  for (const std::string& arg : c.args) launch.args.push_back(drive(arg));
  launch.args = ExpandArgs(*this, launch.args);
  launch.in = Input::Null;
  Outcome outcome = RunAsStranger(base(), launch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(MatchOutput(*this, drive(c.output), outcome.output), "");
  ExpectModes(c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DriveTest,
    testing::Values(
        DriveCase{"RootListsNoDots",
                  'k',
                  "Root",
                  {"{DRIVE}\\", "/v"},
                  "{LR:Root}{LS:Root/Sub}",
                  kDriveCleared},
        DriveCase{"LetterAloneWalksTheWholeDrive",
                  'l',
                  "Root",
                  {"{DRIVE}", "/v"},
                  "{LR:Root}{LS:Root/Sub}",
                  kDriveCleared},
        DriveCase{"FlatRoot",
                  'm',
                  "Root",
                  {"{DRIVE}\\", "/n"},
                  "",
                  "-Root/ +Root/a +Root/Sub/ -Root/Sub/b +Root/Hid/"},
        DriveCase{"DriveRelativeNameIsUsedUnchanged",
                  'n',
                  "Root",
                  {"{DRIVE}a", "/v"},
                  " {DRIVE}a",
                  "-Root/ +Root/a -Root/Sub/ -Root/Sub/b"},
        DriveCase{"DriveRelativeFolder",
                  'o',
                  "Root",
                  {"{DRIVE}Sub"},
                  "",
                  "+Root/ -Root/a +Root/Sub/ +Root/Sub/b"},
        // The parent's line is the drive's root as named:
        // the system spells the folder so, on the drive.
        DriveCase{"ChangeListNamesTheDrive",
                  'w',
                  "Root",
                  {"{DRIVE}Sub", "/c"},
                  "\\\\?\\{DRIVE}\\Sub\\\r\n"
                  "\\\\?\\{DRIVE}\\\r\n"
                  "\\\\?\\{DRIVE}\\Sub\\b\r\n",
                  "+Root/ -Root/a +Root/Sub/ +Root/Sub/b"},
        // Wine names a folder that a letter maps onto as that
        // drive's root; it is a folder of the tree all the same.
        DriveCase{
            "FolderALetterMapsOntoIsWalked",
            'y',
            "Root/Sub",
            {"{P:Root}"},
            "",
            "+. +Root/ +Root/a +Root/Sub/ +Root/Sub/b +Root/Hid/ -Root/Hid/c"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
