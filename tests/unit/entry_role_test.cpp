// "." and ".." name folders a walk meets anyway: each folder is cleared
// once and counted once, whether its listing gives a "." or not, and the
// target's parent is cleared but no entry of the walk's.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "removal/removal.h"
#include "removal/walk_folder.h"

namespace {

// How often each folder or entry was cleared, by its path; "(parent)" is
// the target's parent.
std::map<std::string, int> cleared;

sys::Outcome Record(WalkFolder& folder, const sys::ListedEntry& entry,
                    Visit visit) {
  switch (visit.Role) {
    case EntryRole::kDone: return sys::Outcome::kAlreadyWritable;
    case EntryRole::kTargetParent: ++cleared["(parent)"]; break;
    case EntryRole::kParent: ++cleared[PathOf(*folder.Parent)]; break;
    case EntryRole::kItself: ++cleared[PathOf(folder)]; break;
    case EntryRole::kNamed: ++cleared[PathOf(folder) + entry.Name]; break;
  }
  return sys::Outcome::kCleared;
}

// A path of the test, "/" standing for the delimiter of the system's paths
// after a folder below the target.
std::string P(std::string path) {
  for (std::size_t at = path.find('/', path.find('/') + 1);
       at != std::string::npos; at = path.find('/', at + 1))
    path[at] = sys::kPathDelimiter;
  return path;
}

sys::ListingPart Listing(const std::vector<std::string>& names) {
  sys::ListingPart part;
  for (const std::string& name : names) {
    sys::ListedEntry& entry = part.Entries.emplace_back();
    entry.Name = name;
    entry.Attributes = sys::kAttributeDirectory;
  }
  part.Count = part.Entries.size();
  return part;
}

struct Listed {
  WalkFolder* Folder;
  std::vector<std::string> Names;
};

class EntryRoleTest : public ::testing::Test {
 protected:
  void SetUp() override { cleared.clear(); }

  WalkCounts::Totals Act(const std::vector<Listed>& listings) {
    const WalkStep step{Record, false, false, false};
    WalkCounts counts(1);
    for (const Listed& listed : listings)
      step.Act(*listed.Folder, Listing(listed.Names), nullptr, counts.For(0),
               [](const sys::ListedEntry&) {});
    return counts.Sum();
  }

  static void Below(WalkFolder& child, WalkFolder& parent,
                    const std::string& name) {
    child.Parent = &parent;
    child.Name = name;
  }
};

TEST_F(EntryRoleTest, FolderThatListsItselfIsClearedThroughItsOwnDot) {
  WalkFolder target;
  target.Name = "T/";
  WalkFolder sub;
  Below(sub, target, "s");
  const WalkCounts::Totals totals =
      Act({{&target, {".", "..", "a", "s"}}, {&sub, {"..", ".", "x"}}});
  const std::map<std::string, int> once{{"(parent)", 1}, {"T/", 1},
                                        {"T/a", 1},      {"T/s", 1},
                                        {P("T/s/"), 1},  {P("T/s/x"), 1}};
  EXPECT_EQ(cleared, once);
  EXPECT_EQ(totals.Entries, 3u);  // a, s, x
  // All but the target's parent; "T/s" stands for the entry the walk
  // enters and clears through its own ".", and counts with it.
  EXPECT_EQ(totals.Cleared, 5u);
}

TEST_F(EntryRoleTest, RootThatListsNoDotIsClearedOnceFromBelow) {
  WalkFolder root;
  root.Name = "R/";
  WalkFolder a;
  Below(a, root, "a");
  WalkFolder b;
  Below(b, root, "b");
  WalkFolder deep;
  Below(deep, a, "d");
  const WalkCounts::Totals totals = Act({{&root, {"a", "b"}},
                                         {&a, {".", "..", "d"}},
                                         {&b, {"..", ".", "g"}},
                                         {&deep, {"..", "."}}});
  const std::map<std::string, int> once{
      {"R/", 1},      {"R/a", 1},      {"R/b", 1},      {P("R/a/"), 1},
      {P("R/b/"), 1}, {P("R/a/d"), 1}, {P("R/b/g"), 1}, {P("R/a/d/"), 1}};
  EXPECT_EQ(cleared, once);
  EXPECT_EQ(totals.Entries, 4u);  // a, b, d, g
  // The root is the target, an entry of the run: its clear counts.
  EXPECT_EQ(totals.Cleared, 8u);
}

TEST(EntryRole, OnlyDotNamesAreDotNames) {
  EXPECT_TRUE(IsDotName("."));
  EXPECT_TRUE(IsDotName(".."));
  for (const char* name : {"", "...", ".a", "a.", ". ", ".. "})
    EXPECT_FALSE(IsDotName(name)) << '"' << name << '"';
}

}  // namespace
