// What the layer promises while a walk changes nothing itself: folders are
// held while listed, and attributes are written only to the kind of entry
// they were read from. Against the real system (under Wine when
// cross-built).
#include <gtest/gtest.h>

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

  EXPECT_FALSE(
      sys::SetFileAttributesA(folder, fileWord | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_FALSE(
      sys::SetFileAttributesA(file, folderWord | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(::GetFileAttributesA(folder.c_str()), folderWord);
  EXPECT_EQ(::GetFileAttributesA(file.c_str()), fileWord);

  // Of the same kind, the word is written, also one of no settable bit at
  // all (which the system's call takes as "unchanged").
  ASSERT_TRUE(sys::SetFileAttributesA(file, FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(::GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(sys::SetFileAttributesA(file, 0));
  EXPECT_FALSE(::GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY);
}

}  // namespace
