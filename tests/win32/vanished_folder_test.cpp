// A held folder that a Linux process removes or moves while the walk is in
// it: what its entries come to be is gone only where the folder no longer
// lists them, and a failure on an entry still listed is reported. Under
// Wine only, where a process of the machine can do that to a held folder.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_internal.h"
#include "temp_folder.h"

namespace {

// D, held, with a read-only file x and a subfolder s, both listed.
class VanishedFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!unix_side::Wine()) GTEST_SKIP() << "a Linux process under Wine";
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
    std::u16string name;
    ASSERT_TRUE(sys::Utf8ToUtf16(entry->Name, name));
    HANDLE opened;
    ASSERT_TRUE(sys::OpenRelative(
        folder_->Handle, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        FILE_OPEN_REPARSE_POINT, opened))
        << sys::GetLastError();
    // The file alone removed, then the folder with all it holds.
    Shell(entry == &x_ ? L"rm E/x" : L"rm -rf E");
    EXPECT_EQ(sys::CheckOpened(*folder_, *entry, opened), sys::Reach::kGone)
        << sys::GetLastError();
    EXPECT_EQ(opened, INVALID_HANDLE_VALUE);
  }
}

// The same while the folder still lists the entries: they are there, and
// what could not be told of them is reported, nothing written.
TEST_F(VanishedFolderTest, EntryStillListedThatCannotBeToldIsReported) {
  Shell(L"mv D E");
  EXPECT_EQ(sys::ClearReadOnlyOf(*folder_, x_), sys::Outcome::kFailed);
  EXPECT_EQ(sys::GetLastError(), static_cast<sys::Dword>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(temp_.Attributes("E\\x") & FILE_ATTRIBUTE_READONLY);
  sys::Dword attributes = 0;
  Held entered(sys::OpenSubfolder(*folder_, s_, attributes));
  EXPECT_FALSE(entered);
  EXPECT_EQ(sys::GetLastError(), static_cast<sys::Dword>(ERROR_INVALID_HANDLE));
}

}  // namespace
