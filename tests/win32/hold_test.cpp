// What the layer promises of the folders a walk holds: no one renames them
// while held, each failure leaves the code the walk tells it by, and a
// folder closed to spare handles is reopened only as the parent it was.
// Against the real system (under Wine when cross-built).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwctype>
#include <functional>
#include <set>
#include <string>

#include "platform/win32/win32_internal.h"
#include "temp_folder.h"

namespace {

// A fresh folder under the temporary folder with the subfolders X and Y
// and a file f, all removed again at the end.
class HoldTest : public testing::Test {
 protected:
  void SetUp() override {
    temp_.MakeFolder("X");
    temp_.MakeFolder("Y");
    temp_.MakeFile("f");
  }
  // X and Y held as a walk holds them, their folder closed as a walk that
  // spares handles closes it.
  void OpenXAndYThenLetGoOfTop(Held& x, Held& y, sys::EntryId& topId,
                               sys::EntryId& yId) {
    Held top = Open(base_);
    ASSERT_TRUE(top);
    topId = sys::IdOf(*top);
    sys::Dword attributes = 0;
    x.reset(sys::OpenSubfolder(*top, Listed(*top, "X"), attributes));
    ASSERT_TRUE(x) << sys::GetLastError();
    y.reset(sys::OpenSubfolder(*top, Listed(*top, "Y"), attributes));
    ASSERT_TRUE(y) << sys::GetLastError();
    yId = sys::IdOf(*y);
  }
  bool Rename(const std::string& from, const std::string& to) {
    return ::MoveFileExA((base_ + from).c_str(), (base_ + to).c_str(), 0);
  }
  TempFolder temp_;
  const std::string& base_ = temp_.path();
};

// While a folder is held, by the user's path or relative to its parent,
// another program must not be able to put something else in its place.
TEST_F(HoldTest, FolderCannotBeRenamedWhileHeld) {
  Held top = Open(base_);
  ASSERT_TRUE(top);
  sys::Dword attributes = 0;
  for (const char* how : {"by path", "relative"}) {
    SCOPED_TRACE(how);
    Held held =
        std::string(how) == "by path"
            ? Open(base_ + "X")
            : Held(sys::OpenSubfolder(*top, Listed(*top, "X"), attributes));
    ASSERT_TRUE(held);
    EXPECT_FALSE(Rename("X", "Z"));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    held.reset();
    ASSERT_TRUE(Rename("X", "Z"));
    ASSERT_TRUE(Rename("Z", "X"));
  }
}

// What each call leaves in GetLastError when it fails: the walk keeps
// quiet about an entry that is gone and a folder that is no folder (any
// more), and reports every other code.
TEST_F(HoldTest, EachFailureLeavesTheCodeTheWalkTellsBy) {
  Held top = Open(base_);
  ASSERT_TRUE(top);
  const sys::ListedEntry file = Listed(*top, "f");
  const sys::ListedEntry folder = Listed(*top, "X");
  auto get = [](const std::string& path) {
    const sys::TargetLook look = sys::LookAtTarget(path);
    ::SetLastError(look.Failure);  // where the look keeps why
    return look.Attributes == sys::kInvalidFileAttributes;
  };
  auto open = [](const std::string& path) {
    Held held = Open(path);
    return !held;
  };
  auto enter = [&](sys::ListedEntry entry) {
    sys::Dword attributes = 0;
    Held held(sys::OpenSubfolder(*top, entry, attributes));
    return !held;
  };
  auto renamed = [](sys::ListedEntry entry, const char* name) {
    entry.Name = name;
    return entry;
  };
  const std::set<DWORD> gone = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND};
  const struct Case {
    const char* what;
    std::function<bool()> fails;  // true when the call failed
    std::set<DWORD> codes;        // any of them
  } cases[] = {
      {"attributes of a missing entry", [&] { return get(base_ + "gone"); },
       gone},
      {"attributes below a missing folder",
       [&] { return get(base_ + "gone\\f"); }, gone},
      {"attributes of no UTF-8",
       [&] { return get(base_ + "\xff"); },
       {ERROR_INVALID_NAME}},
      {"opening a missing folder", [&] { return open(base_ + "gone"); }, gone},
      {"opening below a missing folder",
       [&] { return open(base_ + "gone\\X"); }, gone},
      {"opening a file", [&] { return open(base_ + "f"); }, {ERROR_DIRECTORY}},
      {"opening no UTF-8",
       [&] { return open(base_ + "\xff"); },
       {ERROR_INVALID_NAME}},
      {"entering a listed entry that is gone",
       [&] { return enter(renamed(folder, "gone")); },
       {ERROR_FILE_NOT_FOUND}},
      {"entering a file", [&] { return enter(file); }, {ERROR_DIRECTORY}},
      // A real failure keeps the system's code, not that of a folder gone.
      {"opening a folder another program holds",
       [&] {
         HANDLE other =
             ::CreateFileA((base_ + "Y").c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
         EXPECT_NE(other, INVALID_HANDLE_VALUE);
         bool failed = open(base_ + "Y");
         DWORD code = ::GetLastError();
         ::CloseHandle(other);
         ::SetLastError(code);
         return failed;
       },
       {ERROR_SHARING_VIOLATION}},
      {"entering a folder another program holds",
       [&] {
         const sys::ListedEntry y = Listed(*top, "Y");
         HANDLE other =
             ::CreateFileA((base_ + "Y").c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
         EXPECT_NE(other, INVALID_HANDLE_VALUE);
         bool failed = enter(y);
         DWORD code = ::GetLastError();
         ::CloseHandle(other);
         ::SetLastError(code);
         return failed;
       },
       {ERROR_SHARING_VIOLATION}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::SetLastError(0);
    ASSERT_TRUE(c.fails());
    EXPECT_TRUE(c.codes.contains(sys::GetLastError())) << sys::GetLastError();
  }
  // What is gone is no failure to clear either.
  EXPECT_EQ(sys::ClearReadOnlyOfPath(base_ + "gone",
                                     sys::LookAtTarget(base_ + "gone").Id),
            sys::Outcome::kGone);
  sys::ListedEntry readOnly = renamed(file, "gone");
  readOnly.Attributes |= sys::kAttributeReadOnly;
  EXPECT_EQ(sys::ClearReadOnlyOf(*top, readOnly), sys::Outcome::kGone);
}

// A listing read to its end says so, also one of a folder with nothing in
// it but "." and "..", and one read again.
TEST_F(HoldTest, ListingEndsWithNoMoreFiles) {
  Held folder = Open(base_ + "X");
  ASSERT_TRUE(folder);
  for (const char* pass : {"first", "again"}) {
    SCOPED_TRACE(pass);
    std::multiset<std::string> names;
    for (const sys::ListedEntry& entry : ListAll(*folder))
      names.insert(entry.Name);
    EXPECT_EQ(names, (std::multiset<std::string>{".", ".."}));
    // Past the end it stays at the end.
    sys::ListingPart part;
    EXPECT_FALSE(sys::ReadListing(*folder, part));
    EXPECT_EQ(sys::GetLastError(), sys::kErrorNoMoreFiles);
    EXPECT_EQ(part.Count, 0u);
    ASSERT_TRUE(sys::RewindListing(*folder));
  }
}

// HoldTest with a drive letter mapped onto one of its folders until the
// test ends. Under Wine the letters are the prefix's, shared by every test
// of the run, so these tests run alone (tests/CMakeLists.txt).
class DriveLetterTest : public HoldTest {
 protected:
  // A letter mapped onto base_ + relative; false where none is to be had.
  bool Map(const std::string& relative) {
    target_ = Widen(base_ + relative);
    if (target_.ends_with(L'\\')) target_.pop_back();  // none at its end
    // Under Wine a drive is a link in the prefix's dosdevices, made from
    // Linux; DefineDosDeviceW makes one that no file call follows there.
    const char* prefix = std::getenv("WINEPREFIX");
    const wchar_t* letters[] = {L"Q:", L"R:", L"S:", L"T:"};
    for (const wchar_t* letter : letters) {
      if (::GetFileAttributesW((std::wstring(letter) + L"\\").c_str()) !=
          INVALID_FILE_ATTRIBUTES)
        continue;  // taken
      if (!unix_side::Wine()) {
        if (::DefineDosDeviceW(0, letter, target_.c_str())) drive_ = letter;
        break;
      }
      if (!prefix) break;
      unixLink_ = Widen(prefix) + L"/dosdevices/" +
                  static_cast<wchar_t>(std::towlower(letter[0])) + L":";
      if (unix_side::Start(L"Z:\\bin\\ln",
                           L"-s " + unix_side::Quoted(base_ + relative) +
                               L" \"" + unixLink_ + L"\"") &&
          unix_side::Becomes(std::wstring(letter) + L"\\", true) &&
          NamedAsRoot(base_ + relative))
        drive_ = letter;
      break;
    }
    return drive_ != nullptr;
  }
  // Before the folders go: the letter no longer maps onto any of them.
  void TearDown() override {
    if (!drive_) return;
    if (unix_side::Wine())
      EXPECT_TRUE(unix_side::Start(L"Z:\\bin\\rm", L"\"" + unixLink_ + L"\"") &&
                  unix_side::Becomes(std::wstring(drive_) + L"\\", false));
    else
      ::DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE,
                         drive_, target_.c_str());
  }
  // Whether Wine comes to name a handle of path as a drive's root, within
  // half a minute: a process reads the drives at most once a second, and
  // names the folder as before until then, so that a folder held before
  // and its entry opened after would show names of the two mappings.
  static bool NamedAsRoot(const std::string& path) {
    for (int i = 0; i < 3000; ++i) {
      HANDLE handle = ::CreateFileA(
          path.c_str(), FILE_READ_ATTRIBUTES,
          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      std::u16string name;
      const bool root = handle != INVALID_HANDLE_VALUE &&
                        sys::HandleName(handle, name) && name == u"\\";
      if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
      if (root) return true;
      ::Sleep(10);
    }
    return false;
  }
  // The letter and its colon, once mapped.
  const wchar_t* drive_ = nullptr;

 private:
  std::wstring target_;
  std::wstring unixLink_;
};

// A drive's root lists no "." and "..", so the walk clears no entry of the
// root through them; the folders below it list theirs.
TEST_F(DriveLetterTest, RootListsNoDots) {
  temp_.MakeFile("X\\inside");
  if (!Map("")) GTEST_SKIP() << "no drive letter to be had here";
  const std::string root =
      sys::Utf16ToUtf8(std::u16string(drive_, drive_ + 2) + u"\\");
  Held folder = Open(root);
  ASSERT_TRUE(folder) << sys::GetLastError() << " " << root;
  std::set<std::string> names;
  for (const sys::ListedEntry& entry : ListAll(*folder))
    names.insert(entry.Name);
  EXPECT_EQ(names, (std::set<std::string>{"X", "Y", "f"}));
  sys::Dword attributes = 0;
  Held x(sys::OpenSubfolder(*folder, Listed(*folder, "X"), attributes));
  ASSERT_TRUE(x);
  names.clear();
  for (const sys::ListedEntry& entry : ListAll(*x)) names.insert(entry.Name);
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "inside"}));
}

// Wine names a handle after the deepest drive root on its path: a folder
// that a letter maps onto shows that drive's root, no name below its
// parent. It is entered as itself all the same, and its entries cleared;
// a link to it is not entered.
TEST_F(DriveLetterTest, FolderALetterMapsOntoIsEnteredAsItself) {
  temp_.MakeFile("X\\inside");
  temp_.SetAttributes("X\\inside", FILE_ATTRIBUTE_READONLY);
  if (unix_side::Wine()) {
    ASSERT_TRUE(unix_side::Link("X", base_ + "L"));
  }
  if (!Map("X")) GTEST_SKIP() << "no drive letter to be had here";
  Held top = Open(base_);
  ASSERT_TRUE(top);
  sys::Dword attributes = 0;
  Held x(sys::OpenSubfolder(*top, Listed(*top, "X"), attributes));
  ASSERT_TRUE(x) << sys::GetLastError();
  EXPECT_EQ(sys::IdOf(*x).Number, FileIdOfPath(base_ + "X"));
  EXPECT_EQ(sys::ClearReadOnlyOf(*x, Listed(*x, "inside")),
            sys::Outcome::kCleared);
  EXPECT_FALSE(temp_.Attributes("X\\inside") & FILE_ATTRIBUTE_READONLY);
  if (!unix_side::Wine()) return;
  Held link(sys::OpenSubfolder(*top, Listed(*top, "L"), attributes));
  EXPECT_FALSE(link);
  EXPECT_EQ(sys::GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

// A folder the walk closed comes back through the subfolder it holds, as
// the folder it was.
TEST_F(HoldTest, OpenParentGivesTheParentItWas) {
  Held x, y;
  sys::EntryId topId, yId;
  ASSERT_NO_FATAL_FAILURE(OpenXAndYThenLetGoOfTop(x, y, topId, yId));

  Held parent(sys::OpenParent(*x, topId));
  ASSERT_TRUE(parent);
  EXPECT_EQ(sys::IdOf(*parent), topId);
  // It lists from its top, and is held like any other.
  std::set<std::string> names;
  for (const sys::ListedEntry& entry : ListAll(*parent))
    names.insert(entry.Name);
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "X", "Y", "f"}));
  EXPECT_EQ(sys::IdOf(*parent).Number, FileIdOfPath(base_));

  // A folder that is no parent of it, though it exists, is refused.
  EXPECT_EQ(sys::OpenParent(*x, yId), nullptr);
  EXPECT_EQ(sys::GetLastError(), sys::kErrorFolderMoved);
  sys::EntryId elsewhere = topId;
  elsewhere.Volume ^= 1;
  EXPECT_EQ(sys::OpenParent(*x, elsewhere), nullptr);
  EXPECT_EQ(sys::GetLastError(), sys::kErrorFolderMoved);
}

// Wine lets a Linux process move a held folder; the walk's parent is then
// no longer the folder's, and is refused, while the new one is taken.
TEST_F(HoldTest, OpenParentRefusesAfterTheFolderMoved) {
  if (!unix_side::Wine())
    GTEST_SKIP() << "the system keeps a held folder in its place";
  Held x, y;
  sys::EntryId topId, yId;
  ASSERT_NO_FATAL_FAILURE(OpenXAndYThenLetGoOfTop(x, y, topId, yId));
  y.reset();
  ASSERT_TRUE(unix_side::Move(base_ + "X", base_ + "Y\\X"));

  EXPECT_EQ(sys::OpenParent(*x, topId), nullptr);
  EXPECT_EQ(sys::GetLastError(), sys::kErrorFolderMoved);
  Held now(sys::OpenParent(*x, yId));
  ASSERT_TRUE(now) << sys::GetLastError();
  EXPECT_EQ(sys::IdOf(*now), yId);
  std::set<std::string> names;
  for (const sys::ListedEntry& entry : ListAll(*now)) names.insert(entry.Name);
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "X"}));
}

}  // namespace
