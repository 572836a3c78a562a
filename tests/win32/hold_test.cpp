// What the layer promises while a walk changes nothing itself: folders are
// held while listed, and attributes are written only to the kind of entry
// they were read from. Against the real system (under Wine when
// cross-built).
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "platform/win32/win32_internal.h"
#include "temp_folder.h"

namespace {

// A fresh folder under the temporary folder with a subfolder X and a file
// f, all removed again at the end.
class HoldTest : public testing::Test {
 protected:
  void SetUp() override {
    temp_.MakeFolder("X");
    temp_.MakeFile("f");
  }
  TempFolder temp_;
  const std::string& base_ = temp_.path();
};

// The flat pass of a folder ends before its subfolder search begins; in
// between, another program must not be able to put something else there.
TEST_F(HoldTest, FolderStaysHeldFromOneListingToTheNext) {
  const std::string folder = base_ + "X\\";
  sys::FindData data;
  sys::Handle flat = sys::FindFirstFileA(folder + "*.*", data);
  ASSERT_NE(flat, sys::kInvalidHandleValue);
  while (sys::FindNextFileA(flat, data)) {
  }
  ASSERT_TRUE(sys::FindClose(flat));

  EXPECT_FALSE(::MoveFileExA((base_ + "X").c_str(), (base_ + "Y").c_str(), 0));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  sys::Handle sub = sys::FindFirstFileA(folder + "*.*", data);
  ASSERT_NE(sub, sys::kInvalidHandleValue);
  ASSERT_TRUE(sys::FindClose(sub));
  // Once the walk has moved on, the folder is free again.
  sys::Handle other = sys::FindFirstFileA(base_ + "*.*", data);
  ASSERT_NE(other, sys::kInvalidHandleValue);
  ASSERT_TRUE(sys::FindClose(other));
  EXPECT_TRUE(::MoveFileExA((base_ + "X").c_str(), (base_ + "Y").c_str(), 0));
}

// An entry read as a file and found a folder at the write, or the other way
// round, was swapped in between: it is left as it is.
TEST_F(HoldTest, WordOfAnotherKindIsNotWritten) {
  const std::string folder = base_ + "X";
  const std::string file = base_ + "f";
  const DWORD fileWord = ::GetFileAttributesA(file.c_str());
  const DWORD folderWord = ::GetFileAttributesA(folder.c_str());
  ASSERT_FALSE(fileWord & FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(folderWord & FILE_ATTRIBUTE_DIRECTORY);

  // The entry the word was read from is gone: nothing to report.
  EXPECT_FALSE(
      sys::SetFileAttributesA(folder, fileWord | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(sys::GetLastError(), sys::kErrorFileNotFound);
  EXPECT_FALSE(
      sys::SetFileAttributesA(file, folderWord | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(sys::GetLastError(), sys::kErrorFileNotFound);
  EXPECT_EQ(::GetFileAttributesA(folder.c_str()), folderWord);
  EXPECT_EQ(::GetFileAttributesA(file.c_str()), fileWord);

  // Of the same kind, the word is written, also one of no settable bit at
  // all (which the system's call takes as "unchanged").
  ASSERT_TRUE(sys::SetFileAttributesA(file, FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(::GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(sys::SetFileAttributesA(file, 0));
  EXPECT_FALSE(::GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY);
}

// What each call leaves in GetLastError when it fails: the walk keeps
// quiet about an entry that is gone, a listing with nothing in it and a
// folder that is no folder (any more), and reports every other code.
TEST_F(HoldTest, EachFailureLeavesTheCodeTheWalkTellsBy) {
  const sys::Dword fileWord = ::GetFileAttributesA((base_ + "f").c_str());
  auto get = [](const std::string& path) {
    return sys::GetFileAttributesA(path) == sys::kInvalidFileAttributes;
  };
  auto set = [](const std::string& path, sys::Dword word) {
    return !sys::SetFileAttributesA(path, word);
  };
  auto find = [](const std::string& pattern) {
    sys::FindData data;
    sys::Handle search = sys::FindFirstFileA(pattern, data);
    if (search == sys::kInvalidHandleValue) return true;
    sys::FindClose(search);
    return false;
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
      {"writing a missing entry", [&] { return set(base_ + "gone", fileWord); },
       gone},
      {"listing a missing folder", [&] { return find(base_ + "gone\\*.*"); },
       gone},
      {"listing a file",
       [&] { return find(base_ + "f\\*.*"); },
       {ERROR_DIRECTORY}},
      {"listing what nothing matches",
       [&] { return find(base_ + "X\\*.none"); },
       {ERROR_FILE_NOT_FOUND}},
      {"listing of no UTF-8",
       [&] { return find(base_ + "X\\\xff*"); },
       {ERROR_INVALID_NAME}},
      // A real failure keeps the system's code, not that of a folder gone.
      {"listing a folder another program holds",
       [&] {
         HANDLE other =
             ::CreateFileA((base_ + "X").c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
         EXPECT_NE(other, INVALID_HANDLE_VALUE);
         bool failed = find(base_ + "X\\*.*");
         DWORD code = ::GetLastError();
         ::CloseHandle(other);
         ::SetLastError(code);
         return failed;
       },
       {ERROR_SHARING_VIOLATION}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    find(base_ + "*");  // lets go of X, which a case before may hold
    ::SetLastError(0);
    ASSERT_TRUE(c.fails());
    EXPECT_TRUE(c.codes.contains(sys::GetLastError())) << sys::GetLastError();
  }
}

// A listing read to its end says so, also when served from the one before.
TEST_F(HoldTest, ListingEndsWithNoMoreFiles) {
  for (const char* pass : {"read", "served"}) {
    SCOPED_TRACE(pass);
    sys::FindData data;
    sys::Handle search = sys::FindFirstFileA(base_ + "X\\*.*", data);
    ASSERT_NE(search, sys::kInvalidHandleValue);
    int entries = 1;
    while (sys::FindNextFileA(search, data)) ++entries;
    EXPECT_EQ(sys::GetLastError(), sys::kErrorNoMoreFiles);
    EXPECT_EQ(entries, 2);  // "." and ".."
    ASSERT_TRUE(sys::FindClose(search));
  }
}

}  // namespace
