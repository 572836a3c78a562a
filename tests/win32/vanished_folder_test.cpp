// A held folder that a Linux process removes or moves while the walk is in
// it: what its entries come to be is gone only where the folder no longer
// lists them, and a failure on an entry still listed is reported. Under
// Wine only, where a process of the machine can do that to a held folder.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_internal.h"
#include "temp_folder.h"

namespace {

// Opens entry relative to folder as the walk's first step does, before any
// check of what that reached (those are CheckOpened's).
void OpenBareRelative(const sys::HeldFolder& folder,
                      const sys::ListedEntry& entry, HANDLE& opened) {
  std::u16string name;
  ASSERT_TRUE(sys::Utf8ToUtf16(entry.Name, name));
  ASSERT_TRUE(
      sys::OpenRelative(folder.Handle, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        FILE_OPEN_REPARSE_POINT, opened))
      << sys::GetLastError();
}

// A temporary folder, and what a Linux process does in it.
class UnixSideTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!unix_side::Wine()) GTEST_SKIP() << "a Linux process under Wine";
  }

  // Runs command in base_, and waits until it is done.
  void Shell(const std::wstring& command) {
    const std::string done = base_ + "done";
    ASSERT_TRUE(unix_side::Start(L"Z:\\bin\\sh",
                                 L"-c \"cd '" + unix_side::Path(Widen(base_)) +
                                     L"' && " + command + L" && touch done\""));
    ASSERT_TRUE(unix_side::Becomes(Widen(done), true));
    ASSERT_TRUE(::DeleteFileA(done.c_str()));
  }

  TempFolder temp_;
  const std::string& base_ = temp_.path();
};

// D, held, with a read-only file x and a subfolder s, both listed.
class VanishedFolderTest : public UnixSideTest {
 protected:
  void SetUp() override {
    UnixSideTest::SetUp();
    if (IsSkipped()) return;
    temp_.MakeFolder("D");
    temp_.MakeFolder("D\\s");
    temp_.MakeFile("D\\x");
    temp_.SetAttributes("D\\x", FILE_ATTRIBUTE_READONLY);
    folder_ = Open(base_ + "D");
    ASSERT_TRUE(folder_);
    x_ = Listed(*folder_, "x");
    s_ = Listed(*folder_, "s");
    ASSERT_TRUE(sys::RewindListing(*folder_));
  }

  Held folder_;
  sys::ListedEntry x_;
  sys::ListedEntry s_;
};

TEST_F(VanishedFolderTest, EntriesOfARemovedFolderAreGone) {
  Shell(L"rm -rf D");
  EXPECT_EQ(sys::ClearReadOnlyOf(*folder_, x_), sys::Outcome::kGone);
  sys::Dword attributes = 0;
  Held entered(sys::OpenSubfolder(*folder_, s_, attributes));
  EXPECT_FALSE(entered);
  EXPECT_EQ(sys::GetLastError(), sys::kErrorFileNotFound);
  for (const sys::ListedEntry& entry : ListAll(*folder_))
    EXPECT_TRUE(entry.Name == "." || entry.Name == "..") << entry.Name;
}

// Wine names no handle opened through a held folder whose path no longer
// leads to it, so that what was opened cannot be told from a link's
// target. Where the entry is removed next, alone or with its folder, it is
// gone.
TEST_F(VanishedFolderTest, EntryOpenedAsItsFolderWentIsGone) {
  Shell(L"mv D E");
  for (const sys::ListedEntry* entry : {&x_, &s_}) {
    SCOPED_TRACE(entry->Name);
    HANDLE opened;
    ASSERT_NO_FATAL_FAILURE(OpenBareRelative(*folder_, *entry, opened));
    // The file alone removed, then the folder with all it holds.
    Shell(entry == &x_ ? L"rm E/x" : L"rm -rf E");
    EXPECT_EQ(sys::CheckOpened(*folder_, *entry, opened), sys::Reach::kGone)
        << sys::GetLastError();
    EXPECT_EQ(opened, INVALID_HANDLE_VALUE);
  }
}

// The same while the folder, moved, still lists the entries: they went
// with it, and no line is owed for them; nothing is written, since what was
// opened cannot be told from a link's target.
TEST_F(VanishedFolderTest, EntriesOfAMovedFolderAreGone) {
  Shell(L"mv D E");
  EXPECT_EQ(sys::ClearReadOnlyOf(*folder_, x_), sys::Outcome::kGone)
      << sys::GetLastError();
  EXPECT_TRUE(temp_.Attributes("E\\x") & FILE_ATTRIBUTE_READONLY);
  sys::Dword attributes = 0;
  Held entered(sys::OpenSubfolder(*folder_, s_, attributes));
  EXPECT_FALSE(entered);
  EXPECT_EQ(sys::GetLastError(), sys::kErrorFileNotFound);
  // Another folder at its path, listing the same names, is not it.
  Shell(L"mkdir D && touch D/x && mkdir D/s");
  EXPECT_EQ(sys::ClearReadOnlyOf(*folder_, x_), sys::Outcome::kGone);
  Held again(sys::OpenSubfolder(*folder_, s_, attributes));
  EXPECT_FALSE(again);
}

// A link in the held folder to a read-only file outside it, which Wine
// lists as that file, under that file's ID. A Linux process then moves the
// folder away and puts another of the same name in its place, one that
// holds a plain file of the link's name: Wine names a handle opened
// through the held folder after the path the folder had, so the link's
// target would pass for that plain file. Nothing outside is written.
class MovedLinkTest : public UnixSideTest {
 protected:
  void SetUp() override {
    UnixSideTest::SetUp();
    if (IsSkipped()) return;
    temp_.MakeFolder("D");
    temp_.MakeFile("outside");
    temp_.SetAttributes("outside", FILE_ATTRIBUTE_READONLY);
    // Before the folder is held: Wine lists a handle's folder once, at its
    // first read.
    Shell(L"ln -s ../outside D/f");
    folder_ = Open(base_ + "D");
    ASSERT_TRUE(folder_);
    link_ = Listed(*folder_, "f");
    ASSERT_TRUE(sys::RewindListing(*folder_));
  }
  bool OutsideKept() {
    return temp_.Attributes("outside") & FILE_ATTRIBUTE_READONLY;
  }
  Held folder_;
  sys::ListedEntry link_;
};

TEST_F(MovedLinkTest, ListingShowsTheLinkAsItsTarget) {
  // What the program cannot tell from the listing under Wine 8.
  EXPECT_EQ(link_.Number, FileIdOfPath(base_ + "outside"));
  EXPECT_FALSE(link_.Attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(MovedLinkTest, LinkOfAFolderReplacedAtItsPathWritesNothingOutside) {
  const struct {
    const char* what;
    const wchar_t* change;
  } cases[] = {
      {"moved, another made", L"mv D E && mkdir D && touch D/f"},
      {"exchanged with another", L"mkdir G && touch G/f && mv D E && mv G D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shell(c.change);
    const sys::Outcome outcome = sys::ClearReadOnlyOf(*folder_, link_);
    EXPECT_TRUE(outcome == sys::Outcome::kGone ||
                outcome == sys::Outcome::kLink)
        << static_cast<int>(outcome);
    EXPECT_TRUE(OutsideKept());
    // Back as it was: the held folder at its name, for the next case.
    Shell(L"rm -rf D && mv E D");
  }
}

// The same folder swapped back in the moment after the open: the name then
// leads to the link again, which a fresh open shows as its target's name.
TEST_F(MovedLinkTest, LinkOpenedWhileItsFolderWasAwayIsNotTaken) {
  Shell(L"mv D E && mkdir D && touch D/f");
  HANDLE opened;
  ASSERT_NO_FATAL_FAILURE(OpenBareRelative(*folder_, link_, opened));
  Shell(L"rm -rf D && mv E D");
  EXPECT_EQ(sys::CheckOpened(*folder_, link_, opened), sys::Reach::kLink)
      << sys::GetLastError();
  EXPECT_EQ(opened, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(OutsideKept());
}

// The parent of a folder the user named, p1\x of p1\x\tree, while a
// Linux process changes what p1\x is after the look. It is cleared only as
// the folder the look found, still listing the target as itself.
class LookedParentTest : public UnixSideTest {
 protected:
  void SetUp() override {
    UnixSideTest::SetUp();
    if (IsSkipped()) return;
    for (const char* name : {"p1", "p1\\x", "p1\\x\\tree", "Outside", "q"})
      temp_.MakeFolder(name);
    Shell(L"ln -s ../p1/x q/L && chmod a-w p1/x Outside q");
    if (!ReadOnly("p1\\x")) GTEST_SKIP() << "no read-only folders here";
  }
  void TearDown() override {
    if (!IsSkipped()) Shell(L"chmod -R u+w .");
  }
  bool ReadOnly(const std::string& name) {
    return temp_.Attributes(name) & FILE_ATTRIBUTE_READONLY;
  }
  // The target looked at and held, then changed; what its ".." came to.
  sys::Outcome ParentAfter(const std::string& target,
                           const std::wstring& change) {
    const sys::TargetLook look = sys::LookAtTarget(base_ + target);
    EXPECT_TRUE(look.Parent);
    Held held(sys::OpenFolder(base_ + target, look.Parent));
    EXPECT_TRUE(held);
    if (!held) return sys::Outcome::kFailed;
    const sys::ListedEntry up = Listed(*held, "..");
    if (!change.empty()) Shell(change);
    return sys::ClearReadOnlyOf(*held, up);
  }
};

TEST_F(LookedParentTest, ParentThatIsNoLongerTheOneLookedAtIsLeftAlone) {
  const struct {
    const char* what;
    const wchar_t* change;
    const char* kept;  // read-only still, with Outside
  } cases[] = {
      {"x for a link to a folder outside",
       L"mv p1/x p1/x.away && ln -s ../Outside p1/x", "p1\\x.away"},
      {"x for another folder",
       L"mv p1/x p1/x.away && mkdir p1/x && chmod a-w p1/x", "p1\\x"},
      // Never through a link, even to the folder itself.
      {"x moved, a link to it in its place",
       L"mv p1/x p1/x.away && ln -s x.away p1/x", "p1\\x.away"},
      {"the target moved out of x", L"mv p1/x/tree Outside/", "p1\\x"},
      {"the target for a link to it",
       L"mv p1/x/tree p1/tree && ln -s ../tree p1/x/tree", "p1\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shell(
        L"chmod u+w Outside && rm -rf p1 Outside/tree && mkdir -p p1/x/tree "
        L"&& chmod a-w p1/x Outside");
    EXPECT_EQ(ParentAfter("p1\\x\\tree", c.change), sys::Outcome::kSwapped);
    EXPECT_TRUE(ReadOnly(c.kept));
    EXPECT_TRUE(ReadOnly("Outside"));
  }
}

TEST_F(LookedParentTest, ParentIsTheFolderThatListsWhatALinkLeadsTo) {
  EXPECT_EQ(ParentAfter("p1\\x\\tree", L""), sys::Outcome::kCleared);
  EXPECT_FALSE(ReadOnly("p1\\x"));
  Shell(L"chmod a-w p1/x");
  // Named through q\L: x, not q, which holds the link.
  EXPECT_EQ(ParentAfter("q\\L\\tree", L""), sys::Outcome::kCleared);
  EXPECT_FALSE(ReadOnly("p1\\x"));
  EXPECT_TRUE(ReadOnly("q"));
}

}  // namespace
