// Under Wine an entry whose Linux name holds a character no Win32 call takes
// has an alternate 8.3 name that Wine makes up from the long one; it is no
// name of the folder's own, and a link may be given exactly that name.
// Tovrila.exe once reached such an entry by that name: the walk must not
// change what the link names in place of the entry, and it reaches the
// entry itself, by its file ID.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

class AlternateNameTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    if (!TheProgram().Windows()) GTEST_SKIP() << "Wine's alternate names";
  }

  // The alternate name Wine lists for the entry name of folder, as the
  // second Windows process of the tests reads it.
  std::string AlternateName(const std::string& folder,
                            const std::string& name) {
    Launch names;
    names.executable = TOVRILA_RENAME_HELPER;
    names.args = {"/names", Host(folder)};
    names.in = Input::Null;
    Outcome listed = RunProgram(names);
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
      if (line.ends_with('\r')) line.pop_back();
      if (line.starts_with(name + '\t')) return line.substr(name.size() + 1);
    }
    return "";
  }
};

struct AlternateCase {
  const char* name;
  const char* layout;  // as Lay() takes it
  const char* entry;   // below T, of a name Win32 refuses
  const char* target;  // what the link of the entry's alternate name names
  std::vector<std::string> inside;   // cleared
  std::vector<std::string> outside;  // never cleared
};

void PrintTo(const AlternateCase& c, std::ostream* os) { *os << c.name; }

class AlternateNameTable : public AlternateNameTest,
                           public testing::WithParamInterface<AlternateCase> {};

TEST_P(AlternateNameTable, LinkOfTheAlternateNameLeadsNowhere) {
  const AlternateCase& c = GetParam();
  Lay(c.layout);
  const std::string alternate = AlternateName("T", c.entry);
  ASSERT_FALSE(alternate.empty()) << "no alternate name for " << c.entry;
  Link(At(c.target), "T/" + alternate);
  Outcome outcome = Clear(*this, {"{P:T}"});
  for (const std::string& entry : c.outside)
    EXPECT_TRUE(ReadOnly(entry)) << entry << " was changed through the link";
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  for (const std::string& entry : c.inside)
    EXPECT_FALSE(ReadOnly(entry)) << entry << " was passed over";
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlternateNameTable,
    testing::Values(
        AlternateCase{"Folder",
                      "-. -T/ -T/d?/ -T/d?/in -Outside/ -Outside/od/ "
                      "-Outside/od/f",
                      "d?",
                      "Outside/od",
                      {"T/d?", "T/d?/in"},
                      {"Outside/od", "Outside/od/f"}},
        // Wine lists a link to a file as the file itself, so the link's own
        // entry reaches Outside/file all the same (see LinkTest).
        AlternateCase{"File",
                      "-. -T/ -T/q? -Outside/ -Outside/file",
                      "q?",
                      "Outside/file",
                      {"T/q?"},
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
