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

#include "platform/win32/utf8.h"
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
  EXPECT_EQ(sys::GetStdHandle(sys::kStdErrorHandle),
            ::GetStdHandle(STD_ERROR_HANDLE));
}

// Handles that are no console: the null device is a character device too,
// but has no console mode.
TEST(Win32Console, NoConsoleHandleSharesAConsole) {
  TempFolder temp;
  Pipe pipe;
  HANDLE nul = ::CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  HANDLE disk = ::CreateFileA((temp.path() + "f").c_str(), GENERIC_WRITE, 0,
                              nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  const struct {
    const char* what;
    HANDLE a;
    HANDLE b;
  } cases[] = {{"null device twice", nul, nul},
               {"pipe, both ends", pipe.read, pipe.write},
               {"disk file twice", disk, disk},
               {"null device and pipe", nul, pipe.write}};
  for (const auto& c : cases)
    EXPECT_FALSE(sys::IsSameConsole(c.a, c.b)) << c.what;
  ::CloseHandle(disk);
  ::CloseHandle(nul);
}

// The console's own handles, where the test has a console (not under Wine
// without a terminal, where the tests run with none).
TEST(Win32Console, ConsoleHandlesShareTheConsole) {
  HANDLE out = ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (out == INVALID_HANDLE_VALUE || !::GetConsoleMode(out, &mode)) {
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    GTEST_SKIP() << "no console";
  }
  HANDLE in = ::CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(sys::IsSameConsole(out, in));
  EXPECT_TRUE(sys::IsSameConsole(out, out));
  HANDLE nul = ::CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(sys::IsSameConsole(out, nul));
  ::CloseHandle(nul);
  ::CloseHandle(in);
  ::CloseHandle(out);
}

// tovrila_rename /console answers in a process of its own, started as
// Explorer starts a program (a console of its own), as a prompt does (one
// console for two) and without any console.
TEST(Win32Console, OwnConsoleIsAloneOnlyWhenNoOneShares) {
  std::string self = sys::GetModuleFileNameA();
  const std::string helper =
      self.substr(0, self.rfind('\\') + 1) + "tovrila_rename.exe";
  ASSERT_NE(::GetFileAttributesA(helper.c_str()), INVALID_FILE_ATTRIBUTES)
      << helper;
  const struct {
    const char* what;
    DWORD flags;
    const char* extra;
    DWORD exitCode;  // 0: its own alone
  } cases[] = {{"a console of its own", CREATE_NEW_CONSOLE, "", 0},
               {"a console it shares", CREATE_NEW_CONSOLE, " /shared", 1},
               {"no console", DETACHED_PROCESS, "", 1}};
  for (const auto& c : cases) {
    std::string command = "\"" + helper + "\" /console" + c.extra;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessA(helper.c_str(), command.data(), nullptr,
                                 nullptr, FALSE, c.flags, nullptr, nullptr,
                                 &startup, &process))
        << c.what;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 99;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(code, c.exitCode) << c.what;
  }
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

// Each code the layer or the system leaves for a failure the walk reports
// has a text of its own, in UTF-8 (the report spells it out for the
// console).
TEST(Win32Errors, CommonCodesHaveTheirOwnText) {
  const std::string fallback = sys::DescribeError(0xFFFF0001);
  EXPECT_EQ(fallback, "Ein-/Ausgabefehler");
  EXPECT_EQ(sys::DescribeError(12345), fallback);
  const DWORD codes[] = {ERROR_INVALID_FUNCTION,  ERROR_FILE_NOT_FOUND,
                         ERROR_PATH_NOT_FOUND,    ERROR_ACCESS_DENIED,
                         ERROR_INVALID_HANDLE,    ERROR_NOT_ENOUGH_MEMORY,
                         ERROR_WRITE_FAULT,       ERROR_READ_FAULT,
                         ERROR_SHARING_VIOLATION, ERROR_HANDLE_DISK_FULL,
                         ERROR_INVALID_PARAMETER, ERROR_BROKEN_PIPE,
                         ERROR_INVALID_NAME,      ERROR_NO_DATA,
                         ERROR_DIRECTORY,         ERROR_PIPE_NOT_CONNECTED,
                         ERROR_CANT_ACCESS_FILE};
  std::set<std::string> texts;
  for (DWORD code : codes) {
    std::string text = sys::DescribeError(code);
    EXPECT_NE(text, fallback) << code;
    std::u16string wide;
    EXPECT_TRUE(sys::Utf8ToUtf16(text, wide)) << code;
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) < 32;
    })) << code;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), std::size(codes));  // no two of them share a text
  EXPECT_EQ(sys::DescribeError(ERROR_DISK_FULL),
            sys::DescribeError(ERROR_HANDLE_DISK_FULL));
  EXPECT_EQ(sys::DescribeError(ERROR_ACCESS_DENIED), "Zugriff verweigert");
  EXPECT_EQ(sys::DescribeError(ERROR_CANT_ACCESS_FILE),
            "Datei nicht zugänglich");
}

}  // namespace
