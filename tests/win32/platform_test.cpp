// The Windows platform layer against the real system (under Wine when
// cross-built): what front/, console/ and removal/ rely on from each call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/win32_internal.h"  // <windows.h> as the layer has it
#include "temp_folder.h"

namespace {

TEST(Win32Attributes, ReadOnlyIsSetAndClearedOnAFile) {
  TempFolder temp;
  temp.MakeFile("a.txt");
  const std::string file = temp.path() + "a.txt";

  sys::Dword before = sys::GetFileAttributesA(file);
  ASSERT_NE(before, sys::kInvalidFileAttributes);
  EXPECT_FALSE(before & sys::kAttributeReadOnly);
  EXPECT_FALSE(before & sys::kAttributeDirectory);

  ASSERT_TRUE(sys::SetFileAttributesA(file, before | sys::kAttributeReadOnly));
  sys::Dword readOnly = sys::GetFileAttributesA(file);
  EXPECT_TRUE(readOnly & sys::kAttributeReadOnly);
  EXPECT_EQ(::GetFileAttributesA(file.c_str()), readOnly);

  ASSERT_TRUE(
      sys::SetFileAttributesA(file, readOnly & ~sys::kAttributeReadOnly));
  EXPECT_FALSE(sys::GetFileAttributesA(file) & sys::kAttributeReadOnly);
}

// The walk hands back a folder's whole word, directory bit included. (Wine
// does not set read-only on a folder, though it clears it; there the test
// shows only that the word is accepted.)
TEST(Win32Attributes, FolderWordWithDirectoryBitIsAccepted) {
  TempFolder temp;
  temp.MakeFolder("sub");
  const std::string folder = temp.path() + "sub";
  ASSERT_TRUE(::SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_READONLY));

  sys::Dword attributes = sys::GetFileAttributesA(folder);
  ASSERT_NE(attributes, sys::kInvalidFileAttributes);
  EXPECT_TRUE(attributes & sys::kAttributeDirectory);

  EXPECT_TRUE(
      sys::SetFileAttributesA(folder, attributes & ~sys::kAttributeReadOnly));
  sys::Dword after = sys::GetFileAttributesA(folder);
  EXPECT_TRUE(after & sys::kAttributeDirectory);
  EXPECT_FALSE(after & sys::kAttributeReadOnly);
}

TEST(Win32Attributes, MissingPathFails) {
  TempFolder temp;
  const std::string missing = temp.path() + "missing";
  EXPECT_EQ(sys::GetFileAttributesA(missing), sys::kInvalidFileAttributes);
  EXPECT_FALSE(sys::SetFileAttributesA(missing, 0));
}

std::vector<sys::FindData> ListAll(const std::string& pattern) {
  std::vector<sys::FindData> entries;
  sys::FindData data;
  sys::Handle search = sys::FindFirstFileA(pattern, data);
  if (search == sys::kInvalidHandleValue) return entries;
  do entries.push_back(data);
  while (sys::FindNextFileA(search, data));
  EXPECT_TRUE(sys::FindClose(search));
  return entries;
}

const sys::FindData* Named(const std::vector<sys::FindData>& entries,
                           const std::string& name) {
  for (const sys::FindData& entry : entries)
    if (entry.fileName == name) return &entry;
  return nullptr;
}

TEST(Win32Find, StarDotStarListsEveryEntryWithItsAttributes) {
  TempFolder temp;
  temp.MakeFile("a.txt");
  temp.MakeFile("noext");
  temp.MakeFolder("sub");
  ASSERT_TRUE(::SetFileAttributesA((temp.path() + "a.txt").c_str(),
                                   FILE_ATTRIBUTE_READONLY));

  std::vector<sys::FindData> entries = ListAll(temp.path() + "*.*");
  std::multiset<std::string> names;
  for (const sys::FindData& entry : entries) names.insert(entry.fileName);
  EXPECT_EQ(names,
            (std::multiset<std::string>{".", "..", "a.txt", "noext", "sub"}));

  const sys::FindData* file = Named(entries, "a.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->fileAttributes & sys::kAttributeReadOnly);
  EXPECT_FALSE(file->fileAttributes & sys::kAttributeDirectory);
  const sys::FindData* folder = Named(entries, "sub");
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(folder->fileAttributes & sys::kAttributeDirectory);
  EXPECT_FALSE(folder->fileAttributes & sys::kAttributeReadOnly);
}

TEST(Win32Find, PatternSelectsAndLongNamesComeWhole) {
  TempFolder temp;
  const std::string longName(200, 'n');
  temp.MakeFile(longName + ".txt");
  temp.MakeFile("other.dat");

  std::vector<sys::FindData> entries = ListAll(temp.path() + "*.txt");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].fileName, longName + ".txt");
}

TEST(Win32Find, MissingFolderGivesInvalidHandle) {
  TempFolder temp;
  sys::FindData data;
  EXPECT_EQ(sys::FindFirstFileA(temp.path() + "missing\\*.*", data),
            sys::kInvalidHandleValue);
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() { EXPECT_TRUE(::CreatePipe(&read, &write, nullptr, 1 << 16)); }
  ~Pipe() {
    if (read) ::CloseHandle(read);
    if (write) ::CloseHandle(write);
  }
};

TEST(Win32Console, PipeCarriesWhatWasWrittenThenReportsBrokenPipe) {
  Pipe pipe;
  EXPECT_EQ(sys::GetFileType(pipe.write),
            static_cast<sys::Dword>(FILE_TYPE_PIPE));
  std::string sent(5000, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i)
    sent[i] = static_cast<char>(i * 7 + i / 256);
  ASSERT_TRUE(sys::WriteFile(pipe.write, sent.data(),
                             static_cast<sys::Dword>(sent.size())));
  ASSERT_TRUE(sys::CloseHandle(pipe.write));
  pipe.write = nullptr;

  std::string received;
  char buffer[128];
  sys::Dword got = 0;
  while (sys::ReadFile(pipe.read, buffer, sizeof buffer, got) && got > 0) {
    EXPECT_LE(got, sizeof buffer);
    received.append(buffer, got);
  }
  ASSERT_EQ(received.size(), sent.size());
  auto differ = std::mismatch(sent.begin(), sent.end(), received.begin());
  EXPECT_TRUE(differ.first == sent.end())
      << "first difference at byte " << (differ.first - sent.begin());
  // The caller takes this code as end of input.
  EXPECT_FALSE(sys::ReadFile(pipe.read, buffer, sizeof buffer, got));
  EXPECT_EQ(sys::GetLastError(), sys::kErrorBrokenPipe);
  EXPECT_EQ(got, 0u);
}

TEST(Win32Console, WriteToReadEndFailsWithACode) {
  Pipe pipe;
  EXPECT_FALSE(sys::WriteFile(pipe.read, "x", 1));
  EXPECT_NE(sys::GetLastError(), 0u);
}

TEST(Win32Console, FileTypes) {
  TempFolder temp;
  HANDLE disk = ::CreateFileA((temp.path() + "f").c_str(), GENERIC_WRITE, 0,
                              nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sys::GetFileType(disk), static_cast<sys::Dword>(FILE_TYPE_DISK));
  EXPECT_TRUE(sys::CloseHandle(disk));

  HANDLE nul = ::CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sys::GetFileType(nul), sys::kFileTypeChar);
  EXPECT_TRUE(sys::WriteFile(nul, "abc", 3));
  EXPECT_TRUE(sys::CloseHandle(nul));
}

TEST(Win32Console, StandardHandlesAreTheSystemsOwn) {
  EXPECT_EQ(sys::GetStdHandle(sys::kStdInputHandle),
            ::GetStdHandle(STD_INPUT_HANDLE));
  EXPECT_EQ(sys::GetStdHandle(sys::kStdOutputHandle),
            ::GetStdHandle(STD_OUTPUT_HANDLE));
}

TEST(Win32Console, OemConversionWritesNoMoreThanItReturns) {
  const char source[] = "F\xc3\xbcr\r\n";  // UTF-8: ü is two bytes
  char destination[] = "#######";
  EXPECT_EQ(sys::CharToOemBuffA(source, destination, 6), 5u);
  EXPECT_EQ(destination[0], 'F');
  EXPECT_EQ(std::string(destination + 2, 3), "r\r\n");
  EXPECT_EQ(std::string(destination + 5), "##");  // nothing past what it gave
  UINT oem = ::GetOEMCP();
  if (::GetACP() == 1252 && (oem == 437 || oem == 850))
    EXPECT_EQ(static_cast<unsigned char>(destination[1]), 0x81);
  else
    EXPECT_NE(destination[1], '#');
}

TEST(Win32Process, ModuleFileNameIsThisExecutable) {
  std::string path = sys::GetModuleFileNameA();
  ASSERT_GT(path.size(), 3u);
  EXPECT_EQ(path.substr(1, 2), ":\\");  // a full path with a drive
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  const std::string name = "\\tovrila_unit_tests.exe";
  ASSERT_GE(lower.size(), name.size());
  EXPECT_EQ(lower.substr(lower.size() - name.size()), name);
  sys::Dword attributes = sys::GetFileAttributesA(path);
  ASSERT_NE(attributes, sys::kInvalidFileAttributes);
  EXPECT_FALSE(attributes & sys::kAttributeDirectory);
}

std::string lineSeen;

std::vector<std::string> RecordingSplit(std::string_view line) {
  lineSeen = std::string(line);
  return {"program", "first", "second"};
}

std::vector<std::string> EmptySplit(std::string_view) { return {}; }

TEST(Win32Process, ParametersAreTheSplitCommandLineLessTheProgram) {
  lineSeen.clear();
  EXPECT_EQ(sys::GetParameters(RecordingSplit),
            (std::vector<std::string>{"first", "second"}));
  const wchar_t* line = ::GetCommandLineW();
  std::string utf8(4 * std::wcslen(line) + 1, '\0');
  int length =
      ::WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8.data(),
                            static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(length > 0 ? length - 1 : 0);
  EXPECT_EQ(lineSeen, utf8);  // the whole line, in UTF-8
  EXPECT_TRUE(sys::GetParameters(EmptySplit).empty());
}

// The program's strings are UTF-8, whatever the ANSI code page: no byte is
// a lead byte, also in code page 932 (Shift JIS), which has two ranges of
// them. TOVRILA_EXPECT_ACP, when set, names the code page the run must have,
// so that a locale that did not take effect fails instead of passing.
TEST(Win32Process, NoLeadBytesInAnyAnsiCodePage) {
  if (const char* expected = std::getenv("TOVRILA_EXPECT_ACP")) {
    ASSERT_EQ(::GetACP(), static_cast<UINT>(std::atoi(expected)));
  }
  EXPECT_TRUE(sys::GetDbcsLeadBytes().none());
}

TEST(Win32Errors, CommonCodesHaveTheirOwnAsciiText) {
  const std::string fallback = sys::DescribeError(0xFFFF0001);
  EXPECT_EQ(fallback, "Ein-/Ausgabefehler");
  EXPECT_EQ(sys::DescribeError(12345), fallback);
  std::set<std::string> texts;
  for (sys::Dword code :
       {ERROR_INVALID_FUNCTION, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,
        ERROR_NOT_ENOUGH_MEMORY, ERROR_WRITE_FAULT, ERROR_READ_FAULT,
        ERROR_HANDLE_DISK_FULL, ERROR_INVALID_PARAMETER, ERROR_BROKEN_PIPE,
        ERROR_NO_DATA, ERROR_PIPE_NOT_CONNECTED}) {
    std::string text = sys::DescribeError(code);
    EXPECT_NE(text, fallback) << code;
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
      return c >= 32 && c < 127;
    })) << code;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 11u);  // no two of them share a text
  EXPECT_EQ(sys::DescribeError(ERROR_DISK_FULL),
            sys::DescribeError(ERROR_HANDLE_DISK_FULL));
}

}  // namespace
