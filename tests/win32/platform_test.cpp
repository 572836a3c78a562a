// The Windows platform layer against the real system (under Wine when
// cross-built): what front/, console/ and removal/ rely on from each call.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"  // <windows.h> as the layer has it
#include "temp_folder.h"

namespace {

TEST(Win32Attributes, ReadOnlyOfAPathIsCleared) {
  TempFolder temp;
  temp.MakeFile("a.txt");
  const std::string file = temp.path() + "a.txt";
  temp.SetAttributes("a.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

  // Wine adds the archive bit to every file.
  const sys::Dword before = sys::LookAtTarget(file).Attributes;
  EXPECT_EQ(
      before & ~sys::kAttributeArchive,
      static_cast<sys::Dword>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(sys::ClearReadOnlyOfPath(file, sys::LookAtTarget(file).Id),
            sys::Outcome::kCleared);
  EXPECT_EQ(sys::LookAtTarget(file).Attributes,
            before & ~sys::kAttributeReadOnly);
  EXPECT_EQ(sys::ClearReadOnlyOfPath(file, sys::LookAtTarget(file).Id),
            sys::Outcome::kAlreadyWritable);
  EXPECT_EQ(
      sys::ClearReadOnlyOfPath(temp.path() + "missing",
                               sys::LookAtTarget(temp.path() + "missing").Id),
      sys::Outcome::kGone);
  EXPECT_EQ(sys::LookAtTarget(temp.path() + "missing").Attributes,
            sys::kInvalidFileAttributes);
}

// "." is the held folder itself, ".." the parent of the path the user
// named; a folder entered relative to another has no ".." of its own to
// clear. (Wine keeps no read-only bit on a folder; there a folder is found
// writable.)
TEST(Win32Attributes, DotIsTheFolderAndDotDotItsParent) {
  TempFolder temp;
  temp.MakeFolder("sub");
  temp.MakeFolder("sub\\inner");
  for (const char* name : {"sub", "sub\\inner"})
    temp.SetAttributes(name, FILE_ATTRIBUTE_READONLY);
  const bool kept = temp.Attributes("sub") & FILE_ATTRIBUTE_READONLY;
  const sys::Outcome expected =
      kept ? sys::Outcome::kCleared : sys::Outcome::kAlreadyWritable;

  Held sub = Open(temp.path() + "sub\\inner\\..");
  ASSERT_TRUE(sub);
  EXPECT_EQ(sys::IdOf(*sub).Number, FileIdOfPath(temp.path() + "sub"));
  sys::ListedEntry dot = Listed(*sub, ".");
  EXPECT_EQ(dot.Number, FileIdOfPath(temp.path() + "sub"));
  EXPECT_EQ(sys::ClearReadOnlyOf(*sub, dot), expected);
  EXPECT_FALSE(temp.Attributes("sub") & FILE_ATTRIBUTE_READONLY);

  // The parent of a folder the user named is the one its look found, and
  // without one none.
  const std::string named = temp.path() + "sub\\inner";
  const sys::TargetLook look = sys::LookAtTarget(named);
  ASSERT_TRUE(look.Parent);
  EXPECT_EQ(look.Parent->Number, FileIdOfPath(temp.path() + "sub"));
  Held inner(sys::OpenFolder(named, look.Parent));
  ASSERT_TRUE(inner);
  temp.SetAttributes("sub", FILE_ATTRIBUTE_READONLY);
  Held unlooked = Open(named);
  ASSERT_TRUE(unlooked);
  EXPECT_EQ(sys::ClearReadOnlyOf(*unlooked, Listed(*unlooked, "..")),
            sys::Outcome::kSwapped);
  EXPECT_EQ((temp.Attributes("sub") & FILE_ATTRIBUTE_READONLY) != 0, kept);
  EXPECT_EQ(sys::ClearReadOnlyOf(*inner, Listed(*inner, "..")), expected);
  EXPECT_FALSE(temp.Attributes("sub") & FILE_ATTRIBUTE_READONLY);

  sys::Dword attributes = 0;
  Held entered(sys::OpenSubfolder(*sub, Listed(*sub, "inner"), attributes));
  ASSERT_TRUE(entered);
  EXPECT_EQ(attributes & sys::kAttributeReadOnly,
            temp.Attributes("sub\\inner") & FILE_ATTRIBUTE_READONLY);
  // A subfolder's ".." is the folder it was opened from, reached by its ID.
  temp.SetAttributes("sub", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(sys::ClearReadOnlyOf(*entered, Listed(*entered, "..")), expected);
  EXPECT_FALSE(temp.Attributes("sub") & FILE_ATTRIBUTE_READONLY);
}

const sys::ListedEntry* Named(const std::vector<sys::ListedEntry>& entries,
                              const std::string& name) {
  for (const sys::ListedEntry& entry : entries)
    if (entry.Name == name) return &entry;
  return nullptr;
}

TEST(Win32Listing, ListsEveryEntryWithItsAttributesAndId) {
  TempFolder temp;
  const std::string longName(200, 'n');
  temp.MakeFile("a.txt");
  temp.MakeFile(longName);
  temp.MakeFolder("sub");
  temp.SetAttributes("a.txt", FILE_ATTRIBUTE_READONLY);
  temp.SetAttributes("sub", FILE_ATTRIBUTE_HIDDEN);

  Held folder = Open(temp.path());
  ASSERT_TRUE(folder);
  std::vector<sys::ListedEntry> entries = ListAll(*folder);
  std::multiset<std::string> names;
  for (const sys::ListedEntry& entry : entries) {
    names.insert(entry.Name);
    EXPECT_TRUE(entry.ReadOnlyKnown) << entry.Name;
    EXPECT_TRUE(entry.AlternateName.empty()) << entry.Name;
  }
  EXPECT_EQ(names,
            (std::multiset<std::string>{".", "..", "a.txt", longName, "sub"}));

  const sys::ListedEntry* file = Named(entries, "a.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->Attributes & sys::kAttributeReadOnly);
  EXPECT_FALSE(file->Attributes & sys::kAttributeDirectory);
  EXPECT_EQ(file->Number, FileIdOfPath(temp.path() + "a.txt"));
  const sys::ListedEntry* sub = Named(entries, "sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->Attributes & sys::kAttributeDirectory);
  EXPECT_TRUE(sub->Attributes & sys::kAttributeHidden);
  EXPECT_FALSE(sub->Attributes & sys::kAttributeReadOnly);
  EXPECT_EQ(sub->Number, FileIdOfPath(temp.path() + "sub"));
  const sys::ListedEntry* dot = Named(entries, ".");
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->Number, sys::IdOf(*folder).Number);
}

// A folder larger than one read is listed over several, every entry
// exactly once, and the listing ends as a small one does; the parts' entries
// are kept from read to read. Rewound, it starts over from its top. Every
// entry's file ID is its own, in each read: reached by an alternate name
// (its own here), each is the listed one.
TEST(Win32Listing, LargeFolderTakesSeveralReadsAndIsRewound) {
  TempFolder temp;
  constexpr int kFiles = 3000;
  std::multiset<std::string> made = {".", ".."};
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = std::string(100, 'n') + std::to_string(i);
    temp.MakeFile(name);
    temp.SetAttributes(name, FILE_ATTRIBUTE_READONLY);
    made.insert(name);
  }
  Held folder = Open(temp.path());
  ASSERT_TRUE(folder);
  for (const char* pass : {"first", "rewound"}) {
    SCOPED_TRACE(pass);
    std::size_t reads = 0;
    std::multiset<std::string> names;
    for (const sys::ListedEntry& entry : ListAll(*folder, &reads))
      names.insert(entry.Name);
    EXPECT_GT(reads, 2u);
    EXPECT_EQ(names, made);
    ASSERT_TRUE(sys::RewindListing(*folder));
  }
  // Rewound in the middle, too.
  sys::ListingPart part;
  ASSERT_TRUE(sys::ReadListing(*folder, part));
  const std::string first = part.Entries[0].Name;
  ASSERT_TRUE(sys::ReadListing(*folder, part));
  ASSERT_TRUE(sys::RewindListing(*folder));
  ASSERT_TRUE(sys::ReadListing(*folder, part));
  EXPECT_EQ(part.Entries[0].Name, first);
  ASSERT_TRUE(sys::RewindListing(*folder));

  int cleared = 0;
  for (sys::ListedEntry entry : ListAll(*folder)) {
    if (entry.Name.front() != 'n') continue;
    entry.AlternateName = entry.Name;
    ASSERT_EQ(sys::ClearReadOnlyOf(*folder, entry), sys::Outcome::kCleared)
        << entry.Name;
    ++cleared;
  }
  EXPECT_EQ(cleared, kFiles);
  EXPECT_FALSE(temp.Attributes(std::string(100, 'n') + "0") &
               FILE_ATTRIBUTE_READONLY);
}

// Each thread lists with a buffer of its own: folders listed at once in
// several threads each give their own entries.
TEST(Win32Listing, ThreadsListFoldersAtOnce) {
  TempFolder temp;
  constexpr int kFolders = 4;
  for (int f = 0; f < kFolders; ++f) {
    temp.MakeFolder(std::to_string(f));
    for (int i = 0; i < 300; ++i)
      temp.MakeFile(std::to_string(f) + "\\" + std::string(60, 'a' + f) +
                    std::to_string(i));
  }
  std::vector<std::multiset<std::string>> seen(kFolders);
  std::vector<std::thread> threads;
  for (int f = 0; f < kFolders; ++f)
    threads.emplace_back([&, f] {
      Held folder = Open(temp.path() + std::to_string(f));
      if (!folder) return;
      sys::ListingPart part;
      while (sys::ReadListing(*folder, part))
        for (std::size_t i = 0; i < part.Count; ++i)
          seen[f].insert(part.Entries[i].Name);
    });
  for (std::thread& thread : threads) thread.join();
  for (int f = 0; f < kFolders; ++f) {
    EXPECT_EQ(seen[f].size(), 302u) << f;
    for (const std::string& name : seen[f])
      EXPECT_TRUE(name == "." || name == ".." ||
                  name.front() == static_cast<char>('a' + f))
          << f << ": " << name;
  }
}

// The walk's threads follow the processors the process may run on.
TEST(Win32Walk, ThreadsFollowTheProcessAffinity) {
  HANDLE self = ::GetCurrentProcess();
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  ASSERT_TRUE(::GetProcessAffinityMask(self, &process, &system));
  const unsigned all = sys::WalkThreads();
  EXPECT_GE(all, 1u);
  EXPECT_LE(all, 4u);
  EXPECT_LE(all, static_cast<unsigned>(std::popcount(process)));
  const DWORD_PTR one = process & (~process + 1);  // its lowest processor
  if (!::SetProcessAffinityMask(self, one))
    GTEST_SKIP() << "affinity cannot be set here";
  const unsigned restricted = sys::WalkThreads();
  ::SetProcessAffinityMask(self, process);
  EXPECT_EQ(restricted, 1u);
  EXPECT_GE(sys::FoldersToHold(), 1000u);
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
  EXPECT_EQ(sys::FileTypeOf(pipe.write),
            static_cast<sys::Dword>(FILE_TYPE_PIPE));
  std::string sent(5000, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i)
    sent[i] = static_cast<char>(i * 7 + i / 256);
  ASSERT_TRUE(sys::WriteBytes(pipe.write, sent.data(),
                              static_cast<sys::Dword>(sent.size())));
  ASSERT_TRUE(sys::Close(pipe.write));
  pipe.write = nullptr;

  std::string received;
  char buffer[128];
  sys::Dword got = 0;
  while (sys::ReadBytes(pipe.read, buffer, sizeof buffer, got) && got > 0) {
    EXPECT_LE(got, sizeof buffer);
    received.append(buffer, got);
  }
  ASSERT_EQ(received.size(), sent.size());
  auto differ = std::mismatch(sent.begin(), sent.end(), received.begin());
  EXPECT_TRUE(differ.first == sent.end())
      << "first difference at byte " << (differ.first - sent.begin());
  // The caller takes this code as end of input.
  EXPECT_FALSE(sys::ReadBytes(pipe.read, buffer, sizeof buffer, got));
  EXPECT_EQ(sys::GetLastError(), sys::kErrorBrokenPipe);
  EXPECT_EQ(got, 0u);
}

TEST(Win32Console, WriteToReadEndFailsWithACode) {
  Pipe pipe;
  EXPECT_FALSE(sys::WriteBytes(pipe.read, "x", 1));
  EXPECT_NE(sys::GetLastError(), 0u);
}

TEST(Win32Console, FileTypes) {
  TempFolder temp;
  HANDLE disk = ::CreateFileA((temp.path() + "f").c_str(), GENERIC_WRITE, 0,
                              nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sys::FileTypeOf(disk), static_cast<sys::Dword>(FILE_TYPE_DISK));
  EXPECT_TRUE(sys::Close(disk));

  HANDLE nul = ::CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sys::FileTypeOf(nul), sys::kFileTypeCharacterDevice);
  EXPECT_TRUE(sys::WriteBytes(nul, "abc", 3));
  EXPECT_TRUE(sys::Close(nul));
}

TEST(Win32Console, StandardHandlesAreTheSystemsOwn) {
  EXPECT_EQ(sys::StandardHandle(sys::kStandardInput),
            ::GetStdHandle(STD_INPUT_HANDLE));
  EXPECT_EQ(sys::StandardHandle(sys::kStandardOutput),
            ::GetStdHandle(STD_OUTPUT_HANDLE));
  EXPECT_EQ(sys::StandardHandle(sys::kStandardError),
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
  std::string self = sys::ExecutablePath();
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
  EXPECT_EQ(sys::EncodeForFile(source, destination, 6), 5u);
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
  std::string path = sys::ExecutablePath();
  ASSERT_GT(path.size(), 3u);
  EXPECT_EQ(path.substr(1, 2), ":\\");  // a full path with a drive
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  const std::string name = "\\tovrila_unit_tests.exe";
  ASSERT_GE(lower.size(), name.size());
  EXPECT_EQ(lower.substr(lower.size() - name.size()), name);
  sys::Dword attributes = sys::LookAtTarget(path).Attributes;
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
  EXPECT_TRUE(sys::DoubleByteLeadBytes().none());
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
                         ERROR_CANT_ACCESS_FILE,  sys::kErrorFolderMoved};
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
  EXPECT_EQ(sys::DescribeError(sys::kErrorFolderMoved),
            "Ordner wurde verschoben");
}

}  // namespace
