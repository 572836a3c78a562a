// How the layer reaches a listed entry when its name is no way to it, and
// when the way it takes leads nowhere: an entry is taken for gone only
// where the folder no longer lists it, and one still listed is reported.
// Against the real system (under Wine when cross-built).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32_internal.h"
#include "temp_folder.h"

namespace {

class ReachTest : public testing::Test {
 protected:
  TempFolder temp_;
  const std::string& base_ = temp_.path();
};

sys::ListedEntry As(sys::ListedEntry entry, const char* name,
                    std::uint64_t file) {
  entry.Name = name;
  entry.Number = file;
  return entry;
}

// Listed means: that very name, with the ID it was listed with. The
// system's own match of a name ignores case and takes wildcards.
TEST_F(ReachTest, StillListedIsTheNameWithItsId) {
  for (const char* name : {"a", "Bb", "qax", "gone"}) temp_.MakeFile(name);
  Held folder = Open(base_);
  ASSERT_TRUE(folder);
  const sys::ListedEntry a = Listed(*folder, "a");
  const sys::ListedEntry bb = Listed(*folder, "Bb");
  const sys::ListedEntry qax = Listed(*folder, "qax");
  const sys::ListedEntry gone = Listed(*folder, "gone");
  ASSERT_TRUE(::DeleteFileA((base_ + "gone").c_str()));
  const struct {
    const char* what;
    sys::ListedEntry entry;
    bool listed;
  } cases[] = {
      {"its name and ID", a, true},
      {"its name, no ID given", As(a, "a", 0), true},
      {"its name, another's ID", As(a, "a", bb.Number), false},
      {"another case of a name", As(bb, "bb", bb.Number), false},
      {"a name that matches another as a mask", As(qax, "q?x", qax.Number),
       false},
      {"a name that matches every name as a mask", As(a, "*", a.Number), false},
      {"removed since its listing", gone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool listed = !c.listed;
    ASSERT_TRUE(sys::StillListed(*folder, c.entry, listed))
        << sys::GetLastError();
    EXPECT_EQ(listed, c.listed);
  }
}

// Linux names may hold what a mask takes for wildcards, "<", ">" and the
// double quote among them, which match other characters than themselves.
TEST_F(ReachTest, StillListedFindsNamesOfWildcards) {
  if (!unix_side::Wine()) GTEST_SKIP() << "no such names on Windows";
  const std::vector<std::string> names = {"q\"t", "l<t", "g>t", "s*r", "q?"};
  // Wine gives no Linux path for such a name, and Win32 takes none: a
  // shell makes them in the folder, the double quote by its octal code,
  // and removes them again.
  auto shell = [&](const std::wstring& command, bool there) {
    if (!unix_side::Start(L"Z:\\bin\\sh", L"-c \"cd '" +
                                              unix_side::Path(Widen(base_)) +
                                              L"' && " + command + L"\""))
      return false;
    for (int i = 0; i < 3000; ++i) {
      Held folder = Open(base_);
      std::size_t found = 0;
      for (const sys::ListedEntry& entry : ListAll(*folder))
        found +=
            std::find(names.begin(), names.end(), entry.Name) != names.end();
      if (found == (there ? names.size() : 0)) return true;
      ::Sleep(10);
    }
    return false;
  };
  const std::wstring all = LR"(\"$(printf 'q\042t')\" 'l<t' 'g>t' 's*r' 'q?')";
  ASSERT_TRUE(shell(L"touch " + all, true));
  Held folder = Open(base_);
  ASSERT_TRUE(folder);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    bool listed = false;
    ASSERT_TRUE(sys::StillListed(*folder, Listed(*folder, name), listed));
    EXPECT_TRUE(listed);
  }
  folder.reset();
  EXPECT_TRUE(shell(L"rm " + all, false));
}

// The walk may be in the middle of the held folder's listing: the question
// is asked on a handle of its own.
TEST_F(ReachTest, StillListedLeavesTheListingWhereItWas) {
  temp_.MakeFile("a");
  Held folder = Open(base_);
  ASSERT_TRUE(folder);
  const sys::ListedEntry a = Listed(*folder, "a");
  ASSERT_TRUE(sys::RewindListing(*folder));
  sys::ListingPart part;
  ASSERT_TRUE(sys::ReadListing(*folder, part));
  bool listed = false;
  ASSERT_TRUE(sys::StillListed(*folder, a, listed));
  EXPECT_TRUE(listed);
  EXPECT_FALSE(sys::ReadListing(*folder, part)) << "listed again from its top";
  EXPECT_EQ(sys::GetLastError(), sys::kErrorNoMoreFiles);
}

// An alternate name that leads nowhere says nothing of the entry: one still
// listed is out of reach, and only one no longer listed is gone.
TEST_F(ReachTest, WayThatLeadsNowhereIsNoVanishedEntry) {
  const struct {
    const char* what;
    bool removed;
  } cases[] = {{"still listed", false}, {"removed since its listing", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_.MakeFile("a");
    temp_.MakeFolder("D");
    temp_.SetAttributes("a", FILE_ATTRIBUTE_READONLY);
    Held folder = Open(base_);
    ASSERT_TRUE(folder);
    sys::ListedEntry file = Listed(*folder, "a");
    sys::ListedEntry sub = Listed(*folder, "D");
    file.AlternateName = "NOSUCH~1";
    sub.AlternateName = "NOSUCH~2";
    if (c.removed) {
      temp_.SetAttributes("a", FILE_ATTRIBUTE_NORMAL);
      ASSERT_TRUE(::DeleteFileA((base_ + "a").c_str()));
      ASSERT_TRUE(::RemoveDirectoryA((base_ + "D").c_str()));
    }
    const sys::Outcome outcome = sys::ClearReadOnlyOf(*folder, file);
    const sys::Dword code = sys::GetLastError();
    sys::Dword attributes = 0;
    Held entered(sys::OpenSubfolder(*folder, sub, attributes));
    EXPECT_FALSE(entered);
    if (c.removed) {
      EXPECT_EQ(outcome, sys::Outcome::kGone);
      EXPECT_EQ(sys::GetLastError(), sys::kErrorFileNotFound);
      continue;
    }
    EXPECT_EQ(outcome, sys::Outcome::kFailed);
    EXPECT_EQ(code, static_cast<sys::Dword>(ERROR_CANT_ACCESS_FILE));
    EXPECT_EQ(sys::GetLastError(),
              static_cast<sys::Dword>(ERROR_CANT_ACCESS_FILE));
    EXPECT_TRUE(temp_.Attributes("a") & FILE_ATTRIBUTE_READONLY);
    entered.reset();
    folder.reset();
    temp_.SetAttributes("a", FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(::DeleteFileA((base_ + "a").c_str()));
    ASSERT_TRUE(::RemoveDirectoryA((base_ + "D").c_str()));
  }
}

// A path the user named that is not there at all is gone; one that leads
// nowhere, a link to nothing, is there, and out of reach.
TEST_F(ReachTest, PathThatLeadsNowhereIsNoVanishedTarget) {
  EXPECT_EQ(sys::ClearReadOnlyOfPath(base_ + "missing",
                                     sys::LookAtTarget(base_ + "missing").Id),
            sys::Outcome::kGone);
  EXPECT_EQ(sys::OpenFolder(base_ + "missing"), nullptr);
  EXPECT_EQ(sys::GetLastError(), sys::kErrorFileNotFound);
  // Wine shows a link to nothing to no query by name, so that there it
  // cannot be told from a target that vanished.
  if (unix_side::Wine()) GTEST_SKIP() << "Wine shows no link to nothing";
  const std::string link = base_ + "dangling";
  if (!::CreateSymbolicLinkW(Widen(link).c_str(), L"nothing",
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    GTEST_SKIP() << "no links to be made here";
  EXPECT_EQ(sys::ClearReadOnlyOfPath(link, sys::LookAtTarget(link).Id),
            sys::Outcome::kFailed);
  EXPECT_EQ(sys::GetLastError(),
            static_cast<sys::Dword>(ERROR_CANT_ACCESS_FILE));
  EXPECT_EQ(sys::OpenFolder(link), nullptr);
  EXPECT_EQ(sys::GetLastError(),
            static_cast<sys::Dword>(ERROR_CANT_ACCESS_FILE));
  EXPECT_TRUE(::DeleteFileA(link.c_str()));
}

// Under Wine an entry of a Linux name that no Win32 call takes is reached
// by that name where Wine takes it ("a:b"), else by its file ID ("a?b"),
// which finds the file anywhere below the folder: it is taken only under
// its own name either way, so that a link listed as the file it names,
// here a file in a hidden folder the walk leaves alone, is not written
// through. Win32 neither makes nor names most of these entries: a shell
// does, and the listing tells what is there.
class WineNameTest : public ReachTest {
 protected:
  void SetUp() override {
    if (!unix_side::Wine()) GTEST_SKIP() << "Linux names under Wine";
    temp_.MakeFolder(".h");
    temp_.MakeFile(".h\\ro");
    temp_.SetAttributes(".h\\ro", FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(
        Shell(L"mkdir 'c:d' 'c?d' && touch 'a:b' 'a?b' 'c:d/in' "
              L"'c?d/in' && ln -s .h/ro 'l:k' && ln -s .h/ro 'l?k'"));
  }
  void TearDown() override {
    if (unix_side::Wine()) {
      EXPECT_TRUE(Shell(L"rm -rf 'c:d' 'c?d' 'a:b' 'a?b' 'l:k' 'l?k'"));
    }
  }

  // Runs command in base_, and waits until it is done.
  bool Shell(const std::wstring& command) {
    const std::string done = base_ + "done";
    if (!unix_side::Start(L"Z:\\bin\\sh",
                          L"-c \"cd '" + unix_side::Path(Widen(base_)) +
                              L"' && " + command + L" && touch done\"") ||
        !unix_side::Becomes(Widen(done), true))
      return false;
    return ::DeleteFileA(done.c_str()) != FALSE;
  }

  // Whether the entry name of folder is listed read-only; a failure if it
  // is not listed.
  bool ListedReadOnly(sys::HeldFolder& folder, const std::string& name) {
    return Listed(folder, name).Attributes & sys::kAttributeReadOnly;
  }
};

TEST_F(WineNameTest, EntryIsReachedOnlyUnderItsOwnName) {
  ASSERT_TRUE(Shell(L"chmod a-w 'a:b' 'a?b'"));
  const struct {
    const char* what;
    const char* name;
    std::function<void(sys::HeldFolder&)> meanwhile;
    sys::Outcome outcome;
    sys::Dword code;  // where it fails
  } cases[] = {
      {"a file of a colon, by its name", "a:b", nullptr, sys::Outcome::kCleared,
       0},
      {"a file of a wildcard, by its ID", "a?b", nullptr,
       sys::Outcome::kCleared, 0},
      {"a link of a colon to a file in a hidden folder", "l:k", nullptr,
       sys::Outcome::kLink, 0},
      {"a link of a wildcard to a file in a hidden folder", "l?k", nullptr,
       sys::Outcome::kLink, 0},
      // Nothing to compare the name on the handle with: a link cannot be
      // told from the file.
      {"a link of a colon, the folder's own name unknown", "l:k",
       [](sys::HeldFolder& folder) { folder.WineName.clear(); },
       sys::Outcome::kFailed, ERROR_CANT_ACCESS_FILE},
      {"a link of a wildcard, the folder's own name unknown", "l?k",
       [](sys::HeldFolder& folder) { folder.WineName.clear(); },
       sys::Outcome::kFailed, ERROR_CANT_ACCESS_FILE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Held folder = Open(base_);
    ASSERT_TRUE(folder);
    const sys::ListedEntry entry = Listed(*folder, c.name);
    ASSERT_TRUE(entry.Attributes & sys::kAttributeReadOnly);
    if (c.meanwhile) c.meanwhile(*folder);
    EXPECT_EQ(sys::ClearReadOnlyOf(*folder, entry), c.outcome);
    if (c.outcome == sys::Outcome::kFailed) {
      EXPECT_EQ(sys::GetLastError(), c.code);
    }
    if (c.outcome == sys::Outcome::kCleared) {
      EXPECT_FALSE(ListedReadOnly(*folder, c.name));
    }
    EXPECT_TRUE(temp_.Attributes(".h\\ro") & FILE_ATTRIBUTE_READONLY);
  }
}

// Removed once listed: gone by either way, whether it is its name that
// leads nowhere now or its ID.
TEST_F(WineNameTest, EntryRemovedSinceItsListingIsGone) {
  ASSERT_TRUE(Shell(L"chmod a-w 'a:b' 'a?b'"));
  Held folder = Open(base_);
  ASSERT_TRUE(folder);
  const sys::ListedEntry colon = Listed(*folder, "a:b");
  const sys::ListedEntry wildcard = Listed(*folder, "a?b");
  ASSERT_TRUE(Shell(L"rm 'a:b' 'a?b'"));
  EXPECT_EQ(sys::ClearReadOnlyOf(*folder, colon), sys::Outcome::kGone);
  EXPECT_EQ(sys::ClearReadOnlyOf(*folder, wildcard), sys::Outcome::kGone);
}

TEST_F(WineNameTest, FolderIsEnteredUnderItsOwnName) {
  for (const char* name : {"c:d", "c?d"}) {
    SCOPED_TRACE(name);
    Held folder = Open(base_);
    ASSERT_TRUE(folder);
    const sys::ListedEntry listed = Listed(*folder, name);
    sys::Dword attributes = 0;
    Held entered(sys::OpenSubfolder(*folder, listed, attributes));
    ASSERT_TRUE(entered) << sys::GetLastError();
    EXPECT_EQ(sys::IdOf(*entered).Number, listed.Number);
    std::vector<std::string> names;
    for (const sys::ListedEntry& entry : ListAll(*entered))
      names.push_back(entry.Name);
    EXPECT_NE(std::find(names.begin(), names.end(), "in"), names.end());
  }
}

}  // namespace
