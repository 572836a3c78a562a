// Which entries the layer takes for links, where a link the user named
// leads, and what an alternate name may open. Against the real system
// (under Wine when cross-built).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"
#include "removal/walk_folder.h"
#include "temp_folder.h"

namespace {

constexpr DWORD kFile = FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;

// Only a reparse point that stands for another name is a link; every other
// one is a file or folder to clear and enter. Wine makes none of these, so
// the table is their test.
TEST(Win32Links, OnlyNameSurrogatesAreLinks) {
  const struct {
    const char* what;
    DWORD attributes;
    DWORD tag;
    bool link;
  } cases[] = {
      {"symbolic link to a file", kFile | kReparse, 0xA000000C, true},
      {"symbolic link to a folder", kFolder | kReparse, 0xA000000C, true},
      {"junction", kFolder | kReparse, 0xA0000003, true},
      {"LX symlink", kFile | kReparse, 0xA000001D, true},
      {"Wine's link to a folder", kFolder | kReparse, 0, true},
      {"cloud file", kFile | kReparse | FILE_ATTRIBUTE_OFFLINE, 0x9000001A,
       false},
      {"cloud folder", kFolder | kReparse, 0x9000101A, false},
      {"dedup", kFile | kReparse, 0x80000013, false},
      {"WOF", kFile | kReparse, 0x80000017, false},
      {"app execution alias", kFile | kReparse, 0x8000001B, false},
      {"AF_UNIX socket", kFile | kReparse, 0x80000023, false},
      {"no reparse point", kFile | FILE_ATTRIBUTE_READONLY, 0, false},
      {"a tag without the bit", kFolder, 0xA0000003, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sys::IsLink(c.attributes, c.tag), c.link);
    // The rest of the program reads the reparse bit as "link"; the other
    // bits stay as they are.
    const DWORD word = sys::ProgramWord(c.attributes, c.tag);
    EXPECT_EQ((word & kReparse) != 0, c.link);
    EXPECT_EQ(word & ~kReparse, c.attributes & ~kReparse);
  }
}

// A handle opened not to follow a link that still did shows less than the
// query by name: Wine's way with links. A cloud folder shows its reparse
// point both ways.
TEST(Win32Links, HandleShowingNoReparsePointTheNameShowsFollowedALink) {
  const struct {
    const char* what;
    DWORD onHandle;
    DWORD byName;
    bool followed;
  } cases[] = {
      {"Wine's link to a folder", kFolder, kFolder | kReparse, true},
      {"cloud folder", kFolder | kReparse, kFolder | kReparse, false},
      {"plain folder", kFolder, kFolder, false},
      {"query by name failed", kFolder, INVALID_FILE_ATTRIBUTES, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sys::OpenedThroughLink(c.onHandle, c.byName), c.followed)
        << c.what;
}

// A folder target's ".." is cleared as the parent of the path the system
// resolves the target to; the list names that folder, in the user's
// spelling only where the system spells the target the same but for case.
// Wine resolves no Linux link in a handle's path, so a link or junction the
// user names is shown by this table alone.
TEST(Win32Links, ListedParentIsTheFolderItsDotDotClears) {
  const struct {
    const char* what;
    std::u16string typed;
    std::u16string final;
    std::u16string parent;
  } cases[] = {
      {"as typed", uR"(\\?\C:\A\T)", uR"(\\?\C:\A\T)", uR"(\\?\C:\A)"},
      {"typed in other case",
       uR"(\\?\C:\a\)"
       u"\u00e4t",
       uR"(\\?\C:\A\)"
       u"\u00c4T",
       uR"(\\?\C:\a)"},
      {"in a root", uR"(\\?\C:\T)", uR"(\\?\c:\t)", uR"(\\?\C:\)"},
      {"folder link", uR"(\\?\C:\A\L)", uR"(\\?\C:\B\T)", uR"(\\?\C:\B)"},
      {"link named as its target's leaf", uR"(\\?\C:\A\T)", uR"(\\?\C:\B\T)",
       uR"(\\?\C:\B)"},
      {"junction to another volume", uR"(\\?\C:\L)", uR"(\\?\D:\X\T)",
       uR"(\\?\D:\X)"},
      {"link to a share's folder", uR"(\\?\C:\A\L)", uR"(\\?\UNC\srv\share\T)",
       uR"(\\?\UNC\srv\share\)"},
      {"link on the way", uR"(\\?\C:\L\T)", uR"(\\?\C:\B\T)", uR"(\\?\C:\B)"},
      {"mapped drive letter", uR"(\\?\S:\T)", uR"(\\?\C:\Sub\T)",
       uR"(\\?\C:\Sub)"},
      {"8.3 name", uR"(\\?\C:\PROGRA~1\T)", uR"(\\?\C:\Program Files\T)",
       uR"(\\?\C:\Program Files)"},
      {"target not opened", uR"(\\?\C:\A\L)", u"", uR"(\\?\C:\A)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sys::ListedParentPath(c.typed, c.final), c.parent);
    if (!c.final.empty() && c.parent != sys::ParentPath(c.typed)) {
      EXPECT_EQ(sys::LookedParentPath(c.final), c.parent);
    }
  }
}

// A folder with the folder real (holding inner), the folder other and the
// file file, and a link to each of real and file: dlink and flink. Under
// Wine a link is a Linux symlink, which no Windows call makes there; on
// Windows a symbolic link, where the account may make one.
class LinkTest : public testing::Test {
 protected:
  void SetUp() override {
    temp_.MakeFolder("real");
    temp_.MakeFolder("other");
    temp_.MakeFile("real\\inner");
    temp_.MakeFile("file");
    if (!MakeLink("real", "dlink", true) || !MakeLink("file", "flink", false))
      GTEST_SKIP() << "no links to be made here";
  }

  void TearDown() override {
    // TempFolder would walk into a link to a folder, and could not remove
    // it under Wine.
    for (const char* name : {"dlink", "flink", ".dlink"}) {
      const std::string link = base_ + name;
      if (::GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES)
        continue;
      if (unix_side::Wine())
        EXPECT_TRUE(unix_side::RemoveLink(link));
      else
        EXPECT_TRUE(::RemoveDirectoryA(link.c_str()) ||
                    ::DeleteFileA(link.c_str()));
    }
  }

  bool MakeLink(const std::string& target, const std::string& name,
                bool folder) {
    const std::string link = base_ + name;
    if (unix_side::Wine()) return unix_side::Link(target, link);
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (folder) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    return ::CreateSymbolicLinkW(Widen(link).c_str(), Widen(target).c_str(),
                                 flags) != FALSE;
  }

  TempFolder temp_;
  const std::string& base_ = temp_.path();
};

// A link the user named is followed to what it names, a file as well as a
// folder: its attributes are those of the target, a clear changes the
// target, and the folder is listed as the user meant it.
TEST_F(LinkTest, LinkTheUserNamedIsWhatItNames) {
  for (const auto& [link, target] :
       {std::pair{"dlink", "real"}, std::pair{"flink", "file"}}) {
    SCOPED_TRACE(link);
    const std::string path = base_ + link;
    const sys::Dword word = sys::LookAtTarget(path).Attributes;
    ASSERT_NE(word, sys::kInvalidFileAttributes);
    EXPECT_FALSE(word & sys::kAttributeReparsePoint);
    EXPECT_EQ(word, temp_.Attributes(target));
  }
  temp_.SetAttributes("file", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(sys::ClearReadOnlyOfPath(base_ + "flink",
                                     sys::LookAtTarget(base_ + "flink").Id),
            sys::Outcome::kCleared);
  EXPECT_FALSE(temp_.Attributes("file") & FILE_ATTRIBUTE_READONLY);

  Held folder = Open(base_ + "dlink");
  ASSERT_TRUE(folder);
  EXPECT_EQ(sys::IdOf(*folder).Number, FileIdOfPath(base_ + "real"));
  std::vector<std::string> names;
  for (const sys::ListedEntry& entry : ListAll(*folder))
    names.push_back(entry.Name);
  EXPECT_NE(std::find(names.begin(), names.end(), "inner"), names.end());
}

// A link the walk lists stays a link: it is neither cleared nor entered.
// (Wine lists a link to a file as the file itself.)
TEST_F(LinkTest, ListedLinkIsNeitherClearedNorEntered) {
  Held folder = Open(base_);
  ASSERT_TRUE(folder);
  std::vector<std::string> links;
  for (const sys::ListedEntry& entry : ListAll(*folder)) {
    if (!(entry.Attributes & sys::kAttributeReparsePoint)) continue;
    links.push_back(entry.Name);
    EXPECT_EQ(sys::ClearReadOnlyOf(*folder, entry), sys::Outcome::kLink);
    sys::Dword attributes = 0;
    EXPECT_EQ(sys::OpenSubfolder(*folder, entry, attributes), nullptr);
    EXPECT_EQ(sys::GetLastError(), sys::kErrorNotAFolder);
  }
  std::vector<std::string> expected = {"dlink"};
  if (!unix_side::Wine()) expected.push_back("flink");
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, expected);
}

// Wine lists a link to a file as the file and opens what it names, even
// when told not to; the layer still leaves the link alone, and so what it
// names: a read-only file outside the tree stays read-only.
TEST_F(LinkTest, LinkToAFileIsNotWrittenThrough) {
  temp_.SetAttributes("file", FILE_ATTRIBUTE_READONLY);
  Held folder = Open(base_);
  ASSERT_TRUE(folder);
  sys::ListedEntry flink = Listed(*folder, "flink");
  // As a listing that shows the link as the read-only file would give it.
  flink.Attributes &= ~sys::kAttributeReparsePoint;
  flink.Attributes |= sys::kAttributeReadOnly;
  EXPECT_EQ(sys::ClearReadOnlyOf(*folder, flink), sys::Outcome::kLink);
  EXPECT_TRUE(temp_.Attributes("file") & FILE_ATTRIBUTE_READONLY);
  // The file itself, by its own name, is cleared.
  EXPECT_EQ(sys::ClearReadOnlyOf(*folder, Listed(*folder, "file")),
            sys::Outcome::kCleared);
  EXPECT_FALSE(temp_.Attributes("file") & FILE_ATTRIBUTE_READONLY);
}

// A link to a folder is listed as a folder too; the walks, in one thread
// and in several, neither open it nor, named like a hidden folder, count it
// among the folders passed over.
TEST_F(LinkTest, ListedLinkIsNoFolderPassedOver) {
  temp_.MakeFolder(".dot");
  ASSERT_TRUE(MakeLink("real", ".dlink", true));
  const WalkStep step{ClearReadOnly, true, false, false};
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    WalkFolder root;
    ASSERT_TRUE(HoldRoot(root, base_, sys::LookAtTarget(base_).Id));
    WalkCounts counts(threads);
    if (threads > 1)
      WalkInParallel(root, step, threads, counts, 4096);
    else
      WalkInOneThread(root, step, nullptr, counts.For(0), 4096);
    sys::CloseFolder(root.Held);
    EXPECT_EQ(counts.Sum().PassedOver, 1u);
  }
}

// base's folder "real" moved to "gone", and a link to target in its place.
bool MoveAwayForLink(const std::string& base, const char* target) {
  if (!::MoveFileA((base + "real").c_str(), (base + "gone").c_str()))
    return false;
  if (unix_side::Wine()) return unix_side::Link(target, base + "real");
  return ::CreateSymbolicLinkW(
      Widen(base + "real").c_str(), Widen(target).c_str(),
      SYMBOLIC_LINK_FLAG_DIRECTORY |
          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
}

// The subfolder real, once listed, is swapped for something else before it
// is entered; what took its name is never opened as the folder listed.
TEST_F(LinkTest, SubfolderSwappedAfterTheListingIsNotEntered) {
  const struct {
    const char* what;
    bool (*swap)(const std::string& base);
  } cases[] = {
      {"another folder",
       [](const std::string& base) {
         return ::MoveFileA((base + "real").c_str(), (base + "gone").c_str()) &&
                ::CreateDirectoryA((base + "real").c_str(), nullptr);
       }},
      {"a link to another folder",
       [](const std::string& base) { return MoveAwayForLink(base, "other"); }},
      {"a link to the folder itself, moved away",
       [](const std::string& base) { return MoveAwayForLink(base, "gone"); }},
      {"a file",
       [](const std::string& base) {
         if (!::MoveFileA((base + "real").c_str(), (base + "gone").c_str()))
           return false;
         HANDLE file = ::CreateFileA((base + "real").c_str(), GENERIC_WRITE, 0,
                                     nullptr, CREATE_NEW, 0, nullptr);
         return file != INVALID_HANDLE_VALUE && ::CloseHandle(file);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Held folder = Open(base_);
    ASSERT_TRUE(folder);
    const sys::ListedEntry real = Listed(*folder, "real");
    ASSERT_TRUE(real.Attributes & sys::kAttributeDirectory);
    ASSERT_TRUE(c.swap(base_));
    sys::Dword attributes = 0;
    Held entered(sys::OpenSubfolder(*folder, real, attributes));
    EXPECT_FALSE(entered);
    EXPECT_EQ(sys::GetLastError(), sys::kErrorNotAFolder);
    // Back as it was for the next case.
    entered.reset();
    folder.reset();
    const std::string now = base_ + "real";
    const DWORD word = ::GetFileAttributesA(now.c_str());
    if (word & FILE_ATTRIBUTE_REPARSE_POINT)
      ASSERT_TRUE(unix_side::Wine() ? unix_side::RemoveLink(now)
                                    : ::RemoveDirectoryA(now.c_str()));
    else if (word & FILE_ATTRIBUTE_DIRECTORY)
      ASSERT_TRUE(::RemoveDirectoryA(now.c_str()));
    else
      ASSERT_TRUE(::DeleteFileA(now.c_str()));
    ASSERT_TRUE(::MoveFileA((base_ + "gone").c_str(), now.c_str()));
  }
}

// An entry whose name Win32 refuses is reached by its alternate name, which
// under Wine another entry may hold as its own; what that name opens must
// be the listed entry. Win32 makes no entry of a name it refuses, so here
// the listed entry is given another entry's name, or its own, as its
// alternate one.
class AlternateNameTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b"}) temp_.MakeFile(name);
    for (const char* name : {"D", "E"}) temp_.MakeFolder(name);
    temp_.MakeFile("D\\in-D");
    temp_.MakeFile("E\\in-E");
  }

  TempFolder temp_;
  const std::string& base_ = temp_.path();
};

struct AlternateCase {
  const char* what;
  bool other;    // the alternate name is the other entry's
  bool unknown;  // the listing gave no file ID to tell the entry by
  bool reached;  // the call goes ahead
};

const AlternateCase kAlternateCases[] = {
    {"leads to the listed entry", false, false, true},
    {"leads to another entry", true, false, false},
    {"no file ID to tell it by", false, true, false},
};

TEST_F(AlternateNameTest, FileIsClearedOnlyWhenItIsTheListedOne) {
  for (const AlternateCase& c : kAlternateCases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"a", "b"})
      temp_.SetAttributes(name, FILE_ATTRIBUTE_READONLY);
    Held folder = Open(base_);
    ASSERT_TRUE(folder);
    sys::ListedEntry entry = Listed(*folder, "a");
    entry.AlternateName = c.other ? "b" : "a";
    if (c.unknown) entry.Number = 0;
    const sys::Outcome outcome = sys::ClearReadOnlyOf(*folder, entry);
    if (c.reached) {
      EXPECT_EQ(outcome, sys::Outcome::kCleared);
    } else {
      EXPECT_EQ(outcome, sys::Outcome::kFailed);
      EXPECT_EQ(sys::GetLastError(),
                static_cast<sys::Dword>(ERROR_CANT_ACCESS_FILE));
    }
    EXPECT_EQ((temp_.Attributes("a") & FILE_ATTRIBUTE_READONLY) == 0,
              c.reached);
    EXPECT_TRUE(temp_.Attributes("b") & FILE_ATTRIBUTE_READONLY);
  }
}

TEST_F(AlternateNameTest, FolderIsEnteredOnlyWhenItIsTheListedOne) {
  for (const AlternateCase& c : kAlternateCases) {
    SCOPED_TRACE(c.what);
    Held folder = Open(base_);
    ASSERT_TRUE(folder);
    sys::ListedEntry entry = Listed(*folder, "D");
    entry.AlternateName = c.other ? "E" : "D";
    if (c.unknown) entry.Number = 0;
    sys::Dword attributes = 0;
    Held below(sys::OpenSubfolder(*folder, entry, attributes));
    if (!c.reached) {
      EXPECT_FALSE(below);
      EXPECT_EQ(sys::GetLastError(),
                static_cast<sys::Dword>(ERROR_CANT_ACCESS_FILE));
      continue;
    }
    ASSERT_TRUE(below);
    std::vector<std::string> names;
    for (const sys::ListedEntry& inside : ListAll(*below))
      names.push_back(inside.Name);
    EXPECT_NE(std::find(names.begin(), names.end(), "in-D"), names.end());
  }
}

}  // namespace
