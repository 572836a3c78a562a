// What the layer takes from the listing instead of asking the system again,
// and what it leaves unwritten. Against the real system (under Wine when
// cross-built).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win32/win32_internal.h"
#include "temp_folder.h"

namespace {

// The files a and b and the folder Sub in a fresh folder.
class ReadOnceTest : public testing::Test {
 protected:
  void SetUp() override {
    temp_.MakeFolder("Sub");
    for (const char* name : {"a", "b"}) temp_.MakeFile(name);
  }

  TempFolder temp_;
  const std::string& base_ = temp_.path();
};

// An entry the listing shows writable is not opened at all: under Wine
// every open is a round trip to the server. Whatever became of it since is
// not looked at, so the outcome tells whether it was.
TEST_F(ReadOnceTest, WritableEntryIsNotOpened) {
  const struct {
    const char* what;
    std::function<void()> meanwhile;
  } cases[] = {
      {"removed", [&] { ASSERT_TRUE(::DeleteFileA((base_ + "a").c_str())); }},
      {"replaced by a read-only file",
       [&] {
         ASSERT_TRUE(::DeleteFileA((base_ + "a").c_str()));
         temp_.MakeFile("a");
         temp_.SetAttributes("a", FILE_ATTRIBUTE_READONLY);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Held folder = Open(base_);
    ASSERT_TRUE(folder);
    const sys::ListedEntry a = Listed(*folder, "a");
    ASSERT_TRUE(a.ReadOnlyKnown);
    ASSERT_FALSE(a.Attributes & sys::kAttributeReadOnly);
    c.meanwhile();
    EXPECT_EQ(sys::ClearReadOnlyOf(*folder, a), sys::Outcome::kAlreadyWritable);
    // Opened, it would have been gone, or cleared.
    const DWORD now = temp_.Attributes("a");
    EXPECT_TRUE(now == INVALID_FILE_ATTRIBUTES ||
                (now & FILE_ATTRIBUTE_READONLY));
    ::SetFileAttributesA((base_ + "a").c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA((base_ + "a").c_str());
    temp_.MakeFile("a");
  }
  // A file another program holds without any sharing: opening it might
  // fail, but a writable one is not opened, so nothing fails.
  HANDLE other = ::CreateFileA((base_ + "b").c_str(),
                               GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  Held folder = Open(base_);
  ASSERT_TRUE(folder);
  EXPECT_EQ(sys::ClearReadOnlyOf(*folder, Listed(*folder, "b")),
            sys::Outcome::kAlreadyWritable);
  ::CloseHandle(other);
}

// The attributes written are the entry's own at that moment, less
// read-only: a bit someone else set after the listing stays set.
TEST_F(ReadOnceTest, BitSetAfterTheListingIsNotUndone) {
  for (DWORD bit : {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
    SCOPED_TRACE(bit);
    temp_.SetAttributes("a", FILE_ATTRIBUTE_READONLY);
    Held folder = Open(base_);
    ASSERT_TRUE(folder);
    const sys::ListedEntry a = Listed(*folder, "a");
    ASSERT_TRUE(a.Attributes & sys::kAttributeReadOnly);
    ASSERT_FALSE(a.Attributes & bit);
    temp_.SetAttributes("a", FILE_ATTRIBUTE_READONLY | bit);
    EXPECT_EQ(sys::ClearReadOnlyOf(*folder, a), sys::Outcome::kCleared);
    const DWORD now = temp_.Attributes("a");
    EXPECT_TRUE(now & bit);
    EXPECT_FALSE(now & FILE_ATTRIBUTE_READONLY);
  }
}

LONGLONG ChangeTime(const std::string& path) {
  HANDLE entry = ::CreateFileA(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  FILE_BASIC_INFO info{};
  EXPECT_TRUE(
      ::GetFileInformationByHandleEx(entry, FileBasicInfo, &info, sizeof info));
  ::CloseHandle(entry);
  return info.ChangeTime.QuadPart;
}

// An entry listed read-only and writable by the time it is reached is left
// unwritten: a write of the attributes it has would still stamp its change
// time (Wine sets the Linux mode anew on every write). One that is still
// read-only is written, and stamped.
TEST_F(ReadOnceTest, EntryNoLongerReadOnlyIsNotWritten) {
  const std::string a = base_ + "a";
  temp_.SetAttributes("a", FILE_ATTRIBUTE_READONLY);
  Held folder = Open(base_);
  ASSERT_TRUE(folder);
  const sys::ListedEntry listed = Listed(*folder, "a");
  ASSERT_TRUE(listed.Attributes & sys::kAttributeReadOnly);
  temp_.SetAttributes("a", FILE_ATTRIBUTE_NORMAL);
  const LONGLONG before = ChangeTime(a);
  ::Sleep(50);  // file times move in ticks of a few milliseconds
  EXPECT_EQ(sys::ClearReadOnlyOf(*folder, listed),
            sys::Outcome::kAlreadyWritable);
  EXPECT_EQ(ChangeTime(a), before);
  EXPECT_FALSE(temp_.Attributes("a") & FILE_ATTRIBUTE_READONLY);

  temp_.SetAttributes("a", FILE_ATTRIBUTE_READONLY);
  const LONGLONG readOnly = ChangeTime(a);
  ::Sleep(50);
  EXPECT_EQ(sys::ClearReadOnlyOf(*folder, listed), sys::Outcome::kCleared);
  EXPECT_NE(ChangeTime(a), readOnly);
}

// An entry listed as a file and found a folder on its handle, or the other
// way round, is not the one listed: it is left as it is. (Its file ID is
// the listed one here, so that only the kind tells.)
TEST_F(ReadOnceTest, EntryOfAnotherKindIsLeftAlone) {
  temp_.SetAttributes("a", FILE_ATTRIBUTE_READONLY);
  temp_.SetAttributes("Sub", FILE_ATTRIBUTE_READONLY);
  Held folder = Open(base_);
  ASSERT_TRUE(folder);
  for (const char* name : {"a", "Sub"}) {
    SCOPED_TRACE(name);
    const DWORD before = temp_.Attributes(name);
    sys::ListedEntry entry = Listed(*folder, name);
    entry.Attributes ^= sys::kAttributeDirectory;
    entry.Attributes |= sys::kAttributeReadOnly;  // so that it is reached
    EXPECT_EQ(sys::ClearReadOnlyOf(*folder, entry), sys::Outcome::kGone);
    EXPECT_EQ(temp_.Attributes(name), before);
  }
  // As listed, each is cleared (Wine keeps no read-only bit on a folder).
  for (const char* name : {"a", "Sub"}) {
    sys::ListedEntry entry = Listed(*folder, name);
    entry.Attributes |= sys::kAttributeReadOnly;
    const bool readOnly = temp_.Attributes(name) & FILE_ATTRIBUTE_READONLY;
    EXPECT_EQ(
        sys::ClearReadOnlyOf(*folder, entry),
        readOnly ? sys::Outcome::kCleared : sys::Outcome::kAlreadyWritable)
        << name;
    EXPECT_FALSE(temp_.Attributes(name) & FILE_ATTRIBUTE_READONLY) << name;
  }
}

}  // namespace
