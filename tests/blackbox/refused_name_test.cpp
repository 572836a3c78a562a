// Names that no Win32 call takes, as Linux makes them and Wine lists them:
// each entry is reached and cleared, in the tree and as the target. Once a
// file "a:b" under Wine was echoed, left read-only and passed over without
// a word, since Wine's alternate name for it ("A:B~~GIS") keeps the colon
// and leads nowhere. And what vanishes between its listing and its change
// is no failure, whatever its name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

class RefusedNameTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    if (std::string why; Stranger(&why) == static_cast<uid_t>(-1)) {
      GTEST_SKIP() << why;
    }
  }

  // Makes each entry below base() read-only, a trailing "/" making a folder,
  // in the order given. (Lay() takes a colon for the start of attributes.)
  void Make(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      const fs::path path = At(entry);
      if (entry.back() == '/')
        fs::create_directory(path);
      else
        std::ofstream(path) << entry;
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      ASSERT_EQ(chmod(At(*it).c_str(), it->back() == '/' ? 0555 : 0444), 0);
  }
};

struct RefusedCase {
  const char* name;
  std::vector<std::string> inside;  // below T, read-only, all to be cleared
  const char* target;               // below the fixture folder
  std::vector<std::string> left;    // read-only still afterwards
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedNameTable : public RefusedNameTest,
                         public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedNameTable, IsCleared) {
  const RefusedCase& c = GetParam();
  std::vector<std::string> entries = {"T/"};
  for (const std::string& entry : c.inside) entries.push_back("T/" + entry);
  Make(entries);
  Launch launch;
  launch.args = ExpandArgs(*this, {std::string("{P:") + c.target + "}", "/v"});
  launch.in = Input::Null;
  Outcome outcome = RunAsStranger(base(), launch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(outcome.errors, "");
  for (const std::string& entry : entries) {
    const bool left =
        std::find(c.left.begin(), c.left.end(), entry) != c.left.end();
    EXPECT_EQ(ReadOnly(entry), left) << Printable(entry);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedNameTable,
    testing::Values(RefusedCase{"FileWithAColon", {"a:b", "z"}, "T", {}},
                    RefusedCase{"FolderWithAColon",
                                {"c:d/", "c:d/in", "c:d/e:f/", "c:d/e:f/g:h"},
                                "T",
                                {}},
                    // A backslash, which Wine keeps in its alternate name too,
                    // and the characters for which it makes one that serves; a
                    // control character, for which it makes none.
                    RefusedCase{"EveryCharacterRefused",
                                {"b\\s", "q\"t", "l<t", "g>t", "p|pe", "st*r",
                                 "q?", "c\x01t", "e\x1b", "d\\/", "d\\/x:y"},
                                "T",
                                {}},
                    RefusedCase{"FileWithAColonAsTarget",
                                {"a:b", "z"},
                                "T/a:b",
                                {"T/", "T/z"}},
                    RefusedCase{"FolderWithAColonAsTarget",
                                {"c:d/", "c:d/in", "z"},
                                "T/c:d",
                                {"T/z"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Files removed while the walk waits on its echo in the middle of their
// folder: those already listed are not found when their turn comes, and
// that is no failure.
struct VanishCase {
  const char* name;
  const char* prefix;  // of every file's name
};

void PrintTo(const VanishCase& c, std::ostream* os) { *os << c.name; }

class VanishTable : public RefusedNameTest,
                    public testing::WithParamInterface<VanishCase> {};

TEST_P(VanishTable, EntryRemovedAfterItsListingIsNoFailure) {
  // Names of 90 characters and more, so that the echo of a few hundred of
  // them fills the pipe while the listing has more of them in hand.
  std::vector<std::string> entries = {"T/"};
  for (int i = 0; i < 1200; ++i)
    entries.push_back("T/" + std::string(GetParam().prefix) +
                      std::string(90, 'n') + std::to_string(i));
  Make(entries);
  std::vector<std::string> removed;
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}", "/v"});
  launch.in = Input::Null;
  launch.whileOutputFull = [&] {
    for (std::size_t i = 1; i < entries.size(); ++i) {
      if (ReadOnly(entries[i]) && unlink(At(entries[i]).c_str()) == 0)
        removed.push_back(entries[i].substr(2));
    }
  };
  Outcome outcome = RunAsStranger(base(), launch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.substr(0, 2000);
  EXPECT_EQ(outcome.errors.substr(0, 2000), "");
  // Echoed, so listed, before they were removed.
  int listed = 0;
  for (const std::string& name : removed)
    listed += outcome.output.find(" " + name + " ") != std::string::npos;
  EXPECT_GT(listed, 0) << "the walk was not held with entries in hand";
  EXPECT_LT(removed.size(), entries.size() - 1) << "the walk was not held";
}

INSTANTIATE_TEST_SUITE_P(
    Table, VanishTable,
    testing::Values(VanishCase{"NamesAsTheyAre", ""},
                    // Under Wine reached by the name itself, and by ID.
                    VanishCase{"NamesOfAColon", "a:"},
                    VanishCase{"NamesOfAWildcard", "a?"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
