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

// Starts a program of the machine Wine runs on, which Wine starts like any
// other, but hands back no handle of it to wait for.
bool StartUnix(const std::wstring& program, const std::wstring& arguments) {
  std::wstring command = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr,
                        FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  for (HANDLE handle : {process.hThread, process.hProcess})
    if (handle) ::CloseHandle(handle);
  return true;
}

// Whether path comes to be there, or gone, within half a minute.
bool Becomes(const std::wstring& path, bool there) {
  for (int i = 0; i < 3000; ++i) {
    if ((::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) ==
        there)
      return true;
    ::Sleep(10);
  }
  return false;
}

using UnixName = char*(CDECL*)(const wchar_t*);

// The Linux path of a Windows one, by Wine's own export.
std::wstring UnixPath(const std::wstring& path) {
  // Through void*: a FARPROC is of no function type of its own.
  auto unixName =
      reinterpret_cast<UnixName>(reinterpret_cast<void*>(::GetProcAddress(
          ::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  char* name = unixName ? unixName(path.c_str()) : nullptr;
  if (!name) return L"";
  std::wstring wide(name, name + std::strlen(name));  // ASCII here
  ::HeapFree(::GetProcessHeap(), 0, name);
  return wide;
}

std::wstring Widen(const std::string& text) {
  std::u16string wide;
  EXPECT_TRUE(sys::Utf8ToUtf16(text, wide));
  return std::wstring(wide.begin(), wide.end());
}

// A folder with the folder real (holding inner) and the file file, and a
// link to each: dlink and flink. Under Wine a link is a Linux symlink, which
// no Windows call makes there; on Windows a symbolic link, where the account
// may make one.
class LinkTest : public testing::Test {
 protected:
  void SetUp() override {
    temp_.MakeFolder("real");
    temp_.MakeFile("real\\inner");
    temp_.MakeFile("file");
    if (!MakeLink("real", "dlink", true) || !MakeLink("file", "flink", false))
      GTEST_SKIP() << "no links to be made here";
  }

  static bool Wine() {
    return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"),
                            "wine_get_version") != nullptr;
  }

  void TearDown() override {
    // TempFolder would walk into a link to a folder, and could not remove
    // it under Wine.
    for (const char* name : {"dlink", "flink"}) {
      const std::wstring link = Widen(base_ + name);
      if (::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
        continue;
      if (Wine())
        EXPECT_TRUE(StartUnix(L"Z:\\bin\\rm", L"\"" + UnixPath(link) + L"\"") &&
                    Becomes(link, false));
      else
        EXPECT_TRUE(::RemoveDirectoryW(link.c_str()) ||
                    ::DeleteFileW(link.c_str()));
    }
  }

  bool MakeLink(const std::string& target, const std::string& name,
                bool folder) {
    const std::wstring link = Widen(base_ + name);
    if (!Wine()) {
      DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
      if (folder) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
      return ::CreateSymbolicLinkW(link.c_str(), Widen(target).c_str(),
                                   flags) != FALSE;
    }
    const std::wstring unixLink = UnixPath(link);
    return !unixLink.empty() &&
           StartUnix(L"Z:\\bin\\ln",
                     L"-s " + Widen(target) + L" \"" + unixLink + L"\"") &&
           Becomes(link, true);
  }

  TempFolder temp_;
  const std::string& base_ = temp_.path();
};

// A link the user named is followed to what it names, a file as well as a
// folder: its attributes are those of the target, and a write changes the
// target.
TEST_F(LinkTest, LinkTheUserNamedIsWhatItNames) {
  for (const auto& [link, target] :
       {std::pair{"dlink", "real"}, std::pair{"flink", "file"}}) {
    SCOPED_TRACE(link);
    const std::string path = base_ + link;
    const sys::Dword word = sys::GetFileAttributesA(path);
    ASSERT_NE(word, sys::kInvalidFileAttributes);
    EXPECT_FALSE(word & sys::kAttributeReparsePoint);
    EXPECT_EQ(word, ::GetFileAttributesA((base_ + target).c_str()));
    ASSERT_TRUE(sys::SetFileAttributesA(path, word | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(::GetFileAttributesA((base_ + target).c_str()) &
                FILE_ATTRIBUTE_HIDDEN);
  }
  // The folder named through the link is listed as the user meant it.
  sys::FindData data;
  sys::Handle search = sys::FindFirstFileA(base_ + "dlink\\*", data);
  ASSERT_NE(search, sys::kInvalidHandleValue);
  bool inner = false;
  do inner = inner || data.fileName == "inner";
  while (sys::FindNextFileA(search, data));
  EXPECT_TRUE(inner);
  sys::FindClose(search);
}

// A link the walk lists stays a link, and is not entered. (Wine lists a
// link to a file as the file itself.)
TEST_F(LinkTest, ListedLinkIsNeitherClearedNorEntered) {
  sys::FindData data;
  sys::Handle search = sys::FindFirstFileA(base_ + "*", data);
  ASSERT_NE(search, sys::kInvalidHandleValue);
  std::vector<std::string> links;
  do {
    const bool link = data.fileAttributes & sys::kAttributeReparsePoint;
    if (link) links.push_back(data.fileName);
    if (data.fileName != "dlink") continue;
    EXPECT_TRUE(link);
    sys::FindData below;
    EXPECT_EQ(sys::FindFirstFileA(base_ + "dlink\\*", below),
              sys::kInvalidHandleValue);
    EXPECT_EQ(sys::GetLastError(), sys::kErrorDirectory);
  } while (sys::FindNextFileA(search, data));
  sys::FindClose(search);
  std::vector<std::string> expected = {"dlink"};
  if (!Wine()) expected.push_back("flink");
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, expected);
}

// An entry whose name Win32 refuses is reached by its alternate name, which
// under Wine another entry may hold as its own; what that name opens must
// be the listed entry. Win32 makes no entry of a name it refuses, so here
// the listing is told to reach an ordinary entry by another name, standing
// in for the alternate one.
class AlternateNameTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b"}) temp_.MakeFile(name);
    for (const char* name : {"D", "E"}) temp_.MakeFolder(name);
  }
  void TearDown() override {
    if (search_) sys::FindClose(search_);
  }

  // Lists the folder up to name, then has the layer reach it as reach, by
  // the entry listed as longName.
  void ListUpTo(const std::string& name, const std::u16string& reach,
                const std::u16string& longName) {
    if (search_) sys::FindClose(search_);
    sys::FindData data;
    search_ = sys::FindFirstFileA(base_ + "*", data);
    ASSERT_NE(search_, sys::kInvalidHandleValue);
    while (data.fileName != name)
      ASSERT_TRUE(sys::FindNextFileA(search_, data)) << name;
    sys::ListedFolder* folder = sys::FindListedFolder(search_);
    ASSERT_NE(folder, nullptr);
    folder->entry.reach = reach;
    folder->entry.longName = longName;
  }

  TempFolder temp_;
  const std::string& base_ = temp_.path();
  sys::Handle search_ = nullptr;
};

struct AlternateCase {
  const char* what;
  const char16_t* reach;
  const char16_t* longName;
  DWORD code;  // 0: the call goes ahead
};

const AlternateCase kAlternateCases[] = {
    {"leads to the listed entry", u"", u"", 0},
    {"leads to another entry", u"other", u"", ERROR_CANT_ACCESS_FILE},
    {"listed entry is gone", u"", u"gone", ERROR_FILE_NOT_FOUND},
};

TEST_F(AlternateNameTest, FileIsWrittenOnlyWhenItIsTheListedOne) {
  const std::string a = base_ + "a";
  const std::string b = base_ + "b";
  for (const AlternateCase& c : kAlternateCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(::SetFileAttributesA(a.c_str(), FILE_ATTRIBUTE_NORMAL));
    const DWORD word = ::GetFileAttributesA(a.c_str());
    ListUpTo("a", *c.reach ? u"b" : u"a", *c.longName ? c.longName : u"a");
    if (c.code == 0) {
      EXPECT_TRUE(sys::SetFileAttributesA(a, word | FILE_ATTRIBUTE_HIDDEN));
    } else {
      EXPECT_FALSE(sys::SetFileAttributesA(a, word | FILE_ATTRIBUTE_HIDDEN));
      EXPECT_EQ(sys::GetLastError(), c.code);
    }
    EXPECT_EQ((::GetFileAttributesA(a.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0,
              c.code == 0);
    EXPECT_FALSE(::GetFileAttributesA(b.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  }
}

TEST_F(AlternateNameTest, FolderIsEnteredOnlyWhenItIsTheListedOne) {
  temp_.MakeFile("D\\in-D");
  temp_.MakeFile("E\\in-E");
  for (const AlternateCase& c : kAlternateCases) {
    SCOPED_TRACE(c.what);
    ListUpTo("D", *c.reach ? u"E" : u"D", *c.longName ? c.longName : u"D");
    sys::FindData data;
    sys::Handle below = sys::FindFirstFileA(base_ + "D\\*", data);
    if (c.code != 0) {
      EXPECT_EQ(below, sys::kInvalidHandleValue);
      EXPECT_EQ(sys::GetLastError(), c.code);
      if (below != sys::kInvalidHandleValue) sys::FindClose(below);
      continue;
    }
    ASSERT_NE(below, sys::kInvalidHandleValue);
    std::vector<std::string> names;
    do names.push_back(data.fileName);
    while (sys::FindNextFileA(below, data));
    sys::FindClose(below);
    EXPECT_NE(std::find(names.begin(), names.end(), "in-D"), names.end());
  }
}

// The held folder is read for file IDs from where the look-up before
// stopped: every entry of a folder larger than one read is found in
// listing order, and one asked for again after the end from the top.
TEST_F(AlternateNameTest, EveryEntryOfALargeFolderIsFound) {
  for (int i = 0; i < 300; ++i)
    temp_.MakeFile(std::string(40, 'n') + std::to_string(i));
  sys::FindData data;
  search_ = sys::FindFirstFileA(base_ + "*", data);
  ASSERT_NE(search_, sys::kInvalidHandleValue);
  sys::ListedFolder* folder = sys::FindListedFolder(search_);
  ASSERT_NE(folder, nullptr);
  int checked = 0;
  std::u16string first;
  do {
    if (data.fileName.front() != 'n') continue;
    std::u16string name = folder->entry.reach;
    if (first.empty()) first = name;
    folder->entry.longName = name;
    const std::string path = base_ + data.fileName;
    ASSERT_TRUE(sys::SetFileAttributesA(path, FILE_ATTRIBUTE_HIDDEN))
        << data.fileName;
    ++checked;
  } while (checked < 300 && sys::FindNextFileA(search_, data));
  EXPECT_EQ(checked, 300);
  // The last entry, reached as the first.
  folder->entry.reach = first;
  folder->entry.longName = first;
  EXPECT_TRUE(sys::SetFileAttributesA(base_ + data.fileName, 0));
  EXPECT_FALSE(::GetFileAttributesA((base_ + sys::Utf16ToUtf8(first)).c_str()) &
               FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace
