// A folder that holds desktop.ini keeps its read-only bit on Windows, where
// Explorer reads that file only for a folder with the bit (or the system
// bit): clearing it once undid the German names of a profile's folders and
// their icons. Everything in such a folder is cleared as before. Under Wine
// a folder's read-only bit is its owner write bit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

// Custom and Upper hold the file in two spellings, Fake only a folder of
// that name; Hid is hidden, so not entered. Linked and Dangling get a link
// of that name: one to a file counts, as Explorer reads the file it leads
// to; one that leads nowhere does not.
constexpr const char* kTree =
    "-. -P/ -P/Custom/ -P/Custom/desktop.ini -P/Custom/f -P/Custom/Sub/ "
    "-P/Custom/Sub/h -P/Upper/ -P/Upper/DeskTop.Ini -P/Fake/ "
    "-P/Fake/desktop.ini/ -P/Plain/ -P/Plain/g -P/Hid/:h -P/Hid/desktop.ini "
    "-P/Linked/ -P/Dangling/";

struct CustomCase {
  const char* name;
  std::vector<std::string> args;
  const char* after;
  const char* errors = "";  // the note where Hid is passed over
};

void PrintTo(const CustomCase& c, std::ostream* os) { *os << c.name; }

class DesktopIniTest : public TreeTest,
                       public testing::WithParamInterface<CustomCase> {};

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST_P(DesktopIniTest, CustomisedFolderKeepsItsBit) {
  const CustomCase& c = GetParam();
  if (!TheProgram().Windows()) GTEST_SKIP() << "Explorer's rule";
  Lay(kTree);
  Link(At("P/Plain/g"), "P/Linked/desktop.ini");
  Link(At("P/none"), "P/Dangling/desktop.ini");
  std::map<std::string, mode_t> before;
  for (const char* folder : {"P/Custom", "P/Plain"})
    before[folder] = ModeOf(At(folder));
  Outcome outcome = Clear(*this, c.args);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(MatchErrors(*this, c.errors, outcome.errors), "");
  ExpectModes(c.after);
  // Kept is kept whole; cleared gains the owner write bit alone.
  const mode_t custom = ModeOf(At("P/Custom"));
  const mode_t plain = ModeOf(At("P/Plain"));
  EXPECT_EQ(custom, before["P/Custom"]);
  EXPECT_TRUE(plain == before["P/Plain"] ||
              plain == (before["P/Plain"] | S_IWUSR))
      << std::oct << plain;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DesktopIniTest,
    testing::Values(
        CustomCase{"InsideTheTree",
                   {"{P:P}"},
                   "+. +P/ -P/Custom/ +P/Custom/desktop.ini +P/Custom/f "
                   "+P/Custom/Sub/ +P/Custom/Sub/h -P/Upper/ "
                   "+P/Upper/DeskTop.Ini +P/Fake/ +P/Fake/desktop.ini/ "
                   "+P/Plain/ +P/Plain/g -P/Hid/ -P/Hid/desktop.ini "
                   "-P/Linked/ +P/Dangling/",
                   "{NOTE:P/Hid/}{NL}"},
        CustomCase{"NotEntered",
                   {"{P:P}", "/N"},
                   "+. +P/ -P/Custom/ -P/Custom/desktop.ini -P/Custom/f "
                   "-P/Custom/Sub/ -P/Upper/ +P/Fake/ -P/Fake/desktop.ini/ "
                   "+P/Plain/ -P/Plain/g -P/Hid/ -P/Linked/ +P/Dangling/"},
        CustomCase{"AsTheTarget",
                   {"{P:P/Custom}"},
                   "-. +P/ -P/Custom/ +P/Custom/desktop.ini +P/Custom/f "
                   "+P/Custom/Sub/ +P/Custom/Sub/h -P/Upper/ -P/Fake/ "
                   "-P/Plain/ -P/Plain/g"},
        CustomCase{"AsTheTargetsParent",
                   {"{P:P/Custom/Sub}"},
                   "-. -P/ -P/Custom/ -P/Custom/desktop.ini -P/Custom/f "
                   "+P/Custom/Sub/ +P/Custom/Sub/h -P/Plain/"}),
    [](const auto& info) { return std::string(info.param.name); });

// There a folder's write bit decides whether entries can be made in it.
TEST_F(TreeTest, PosixClearsCustomisedFoldersAlike) {
  if (TheProgram().Windows()) GTEST_SKIP() << "the POSIX build";
  Lay("-. -P/ -P/Custom/ -P/Custom/desktop.ini");
  Outcome outcome = Clear(*this, {"{P:P}"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectModes("+. +P/ +P/Custom/ +P/Custom/desktop.ini");
}

}  // namespace
