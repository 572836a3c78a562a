// What the layer takes from what it has already read instead of asking the
// system again, and what it leaves unwritten. Against the real system
// (under Wine when cross-built).
#include <gtest/gtest.h>

#include <set>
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

  // The names a search of the folder under mask hands out; at most limit.
  std::set<std::string> List(const std::string& mask, std::size_t limit = -1) {
    std::set<std::string> names;
    sys::FindData data;
    sys::Handle search = sys::FindFirstFileA(base_ + mask, data);
    if (search == sys::kInvalidHandleValue) return names;
    do names.insert(data.fileName);
    while (names.size() < limit && sys::FindNextFileA(search, data));
    EXPECT_TRUE(sys::FindClose(search));
    return names;
  }

  TempFolder temp_;
  const std::string& base_ = temp_.path();
};

TEST_F(ReadOnceTest, EntryJustListedIsReadAtItsListingsWord) {
  sys::FindData data;
  sys::Handle search = sys::FindFirstFileA(base_ + "*.*", data);
  ASSERT_NE(search, sys::kInvalidHandleValue);
  while (data.fileName != "a") ASSERT_TRUE(sys::FindNextFileA(search, data));
  const sys::Dword listed = data.fileAttributes;
  ASSERT_FALSE(listed & FILE_ATTRIBUTE_HIDDEN);
  for (const char* name : {"a", "b"})
    ASSERT_TRUE(
        ::SetFileAttributesA((base_ + name).c_str(), FILE_ATTRIBUTE_HIDDEN));

  EXPECT_EQ(sys::GetFileAttributesA(base_ + "a"), listed);
  // Any other entry, and "." of the folder, are asked for by name.
  EXPECT_TRUE(sys::GetFileAttributesA(base_ + "b") & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(sys::GetFileAttributesA(base_ + "."),
            ::GetFileAttributesA(base_.c_str()));
  // Once the search has moved on, a is asked for by name too.
  while (data.fileName == "a" && sys::FindNextFileA(search, data)) {
  }
  EXPECT_TRUE(sys::GetFileAttributesA(base_ + "a") & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(sys::FindClose(search));
}

// The walk's subfolder search follows its flat pass with the same mask;
// the folder is held between them, and what it lists comes from the first.
TEST_F(ReadOnceTest, SearchRightAfterAWholeOneOfTheSameMaskIsServedFromIt) {
  const std::set<std::string> before = {".", "..", "Sub", "a", "b"};
  std::set<std::string> after = before;
  after.insert("new");
  struct Case {
    const char* what;
    const char* firstMask;
    std::size_t firstLimit;
    const char* secondMask;
    bool served;
  } cases[] = {
      {"whole, same mask", "*.*", std::size_t(-1), "*.*", true},
      {"ended early", "*.*", 2, "*.*", false},
      {"other mask", "*.*", std::size_t(-1), "*", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::DeleteFileA((base_ + "new").c_str());
    List(c.firstMask, c.firstLimit);
    temp_.MakeFile("new");
    EXPECT_EQ(List(c.secondMask), c.served ? before : after);
    // A listing is served once: the search after it reads the folder.
    EXPECT_EQ(List(c.secondMask), after);
    List("Sub\\*.*");  // lets go of the folder
  }
}

// A listing too large to keep is read again: memory stays flat in width.
TEST_F(ReadOnceTest, LargeListingIsNotKept) {
  const std::string big = "Sub\\";
  for (int i = 0; i < 200; ++i)
    temp_.MakeFile(big + std::string(200, 'n') + std::to_string(i));
  List(big + "*.*");
  temp_.MakeFile(big + "new");
  EXPECT_TRUE(List(big + "*.*").contains("new"));
  List("*.*");  // lets go of the folder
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

// A write of the word an entry already has would still stamp its change
// time (Wine sets the Linux mode anew on every write).
TEST_F(ReadOnceTest, WordAnEntryAlreadyHasIsNotWritten) {
  for (const char* name : {"a", "Sub"}) {
    SCOPED_TRACE(name);
    const std::string path = base_ + name;
    const sys::Dword word = ::GetFileAttributesA(path.c_str());
    const LONGLONG before = ChangeTime(path);
    ::Sleep(50);  // file times move in ticks of a few milliseconds
    EXPECT_TRUE(sys::SetFileAttributesA(path, word));
    EXPECT_EQ(ChangeTime(path), before);
    // A word that changes something is written, and stamps it.
    ASSERT_TRUE(sys::SetFileAttributesA(path, word | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_NE(ChangeTime(path), before);
  }
}

}  // namespace
