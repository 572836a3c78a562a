// Names and paths at the Win32 boundary, against the real system (under Wine
// when cross-built): UTF-8 inside, UTF-16 and the \\?\ form at the system,
// and the console's code page on the way out.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "front/command_line.h"
#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"
#include "temp_folder.h"

namespace {

std::string Bytes(std::u8string_view text) {
  return std::string(text.begin(), text.end());
}

// What the system's own converter makes of text; false when it refuses it.
bool SystemWiden(const std::string& text, std::u16string& wide) {
  wide.assign(text.size() + 1, u'\0');
  int length = ::MultiByteToWideChar(
      CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
      sys::Wide(wide), static_cast<int>(wide.size()));
  wide.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return length > 0 || text.empty();
}

TEST(Win32Names, Utf8ConversionRefusesWhatTheSystemRefuses) {
  const std::string cases[] = {"",
                               "a.txt",
                               Bytes(u8"Łódź.txt"),
                               Bytes(u8"東京"),
                               Bytes(u8"emoji🎉"),
                               Bytes(u8"..＼out"),
                               "\xc3",              // cut short
                               "\xc0\xaf",          // overlong "/"
                               "\xe0\x80\xaf",      // overlong "/", three bytes
                               "\xed\xa0\x80",      // a surrogate, encoded
                               "\xf4\x90\x80\x80",  // past U+10FFFF
                               "\x80",
                               "a\xff",
                               "\xe6\x9d",
                               "\xf0\x9f\x8e"};
  for (const std::string& text : cases) {
    std::u16string ours, system;
    bool accepted = sys::Utf8ToUtf16(text, ours);
    EXPECT_EQ(accepted, SystemWiden(text, system))
        << testing::PrintToString(text);
    if (accepted) {
      EXPECT_EQ(ours, system) << testing::PrintToString(text);
    }
  }
}

// A lone surrogate from a listing comes back as bytes that no conversion
// turns into a name: never another entry's.
TEST(Win32Names, LoneSurrogateNeverBecomesAnotherName) {
  for (std::u16string wide :
       {std::u16string(u"a\xd800"), std::u16string(u"\xdc00z"),
        std::u16string(u"\xdbff\xdbff")}) {
    std::string narrow = sys::Utf16ToUtf8(wide);
    std::u16string back;
    EXPECT_FALSE(sys::Utf8ToUtf16(narrow, back));
    EXPECT_FALSE(SystemWiden(narrow, back));
  }
  std::u16string pair = u"emoji\xd83c\xdf89";
  std::u16string back;
  ASSERT_TRUE(sys::Utf8ToUtf16(sys::Utf16ToUtf8(pair), back));
  EXPECT_EQ(back, pair);
}

// A name as a listing gives it, lone surrogates included, comes back as
// the UTF-16 it was, and only from a listing: what the user typed is never
// read that way.
TEST(Win32Names, ListedNameComesBackAsListed) {
  for (std::u16string wide :
       {std::u16string(u"plain"), std::u16string(u"a\xd800"),
        std::u16string(u"\xdc00z"), std::u16string(u"\xdbff\xdbff"),
        std::u16string(u"emoji\xd83c\xdf89"), std::u16string(u"\xd83c"),
        std::u16string(u"\xdf89\xd83c")}) {
    std::u16string back;
    ASSERT_TRUE(sys::ListedNameToUtf16(sys::Utf16ToUtf8(wide), back));
    EXPECT_EQ(back, wide);
  }
  for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0", "\xed\x80\x80x\xff",
                          "\xf4\x90\x80\x80"}) {
    std::u16string back;
    EXPECT_FALSE(sys::ListedNameToUtf16(bad, back))
        << testing::PrintToString(std::string(bad));
  }
}

// Names that Win32 paths map onto others (trailing dots and spaces, device
// names) are reached as listed, relative to the folder: each is cleared,
// and the entry its path would have meant is not touched.
TEST(Win32Names, ListedNamesAreReachedAsListed) {
  TempFolder temp;
  const std::wstring base = L"\\\\?\\" + Widen(temp.path());
  auto make = [&](const std::u16string& name) {
    const std::wstring path = base + std::wstring(name.begin(), name.end());
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
  };
  std::set<std::string> tricky;
  for (const char16_t* name :
       {u"x.", u"y ", u"CON", u"nul.txt", u"COM1", u"z..", u"s\xd800"})
    if (make(name)) tricky.insert(sys::Utf16ToUtf8(name));
  const std::set<std::string> twins = {"x", "y", "z"};
  for (const std::string& twin : twins) {
    temp.MakeFile(twin);
    temp.SetAttributes(twin, FILE_ATTRIBUTE_READONLY);
  }
  if (tricky.size() < 2) GTEST_SKIP() << "no such names to be made here";

  Held folder = Open(temp.path());
  ASSERT_TRUE(folder);
  std::set<std::string> cleared;
  for (const sys::ListedEntry& entry : ListAll(*folder)) {
    if (!tricky.contains(entry.Name)) continue;
    EXPECT_EQ(sys::ClearReadOnlyOf(*folder, entry), sys::Outcome::kCleared)
        << testing::PrintToString(entry.Name);
    cleared.insert(entry.Name);
  }
  EXPECT_EQ(cleared, tricky);
  sys::RewindListing(*folder);
  for (const sys::ListedEntry& entry : ListAll(*folder)) {
    if (entry.Name == "." || entry.Name == "..") continue;
    EXPECT_EQ((entry.Attributes & sys::kAttributeReadOnly) != 0,
              twins.contains(entry.Name))
        << testing::PrintToString(entry.Name);
  }
}

// UTF-8 has no lead bytes, so a CJK name holds no hidden delimiter and a
// delimiter after CJK characters counts: 字 ends in 0x97, a lead byte of
// code page 932, where the rule for that code page would take the "\".
TEST(Win32Names, CjkNameIsBareAndDelimiterAfterItCounts) {
  const std::bitset<256> leadBytes = sys::DoubleByteLeadBytes();
  EXPECT_EQ(FolderPart(Bytes(u8"東京.txt"), sys::kFolderDelimiters, leadBytes),
            "");
  EXPECT_EQ(
      FolderPart(Bytes(u8"漢字\\a.txt"), sys::kFolderDelimiters, leadBytes),
      Bytes(u8"漢字\\"));
  EXPECT_EQ(FolderPart(Bytes(u8"T:東京"), sys::kFolderDelimiters, leadBytes),
            "T:");
}

std::string ToOem(const std::string& text) {
  std::string out(text.size(), '#');
  out.resize(sys::EncodeForFile(text.data(), out.data(),
                                static_cast<sys::Dword>(text.size())));
  return out;
}

// Every character of code page 1252 reaches the console as the ANSI calls
// gave it, whatever the OEM code page shows for it.
TEST(Win32Names, CodePage1252CharactersLeaveAsBefore) {
  if (::GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << ::GetACP();
  for (int b = 1; b < 256; ++b) {
    const char ansi = static_cast<char>(b);
    wchar_t wide = 0;
    ASSERT_EQ(::MultiByteToWideChar(1252, 0, &ansi, 1, &wide, 1), 1);
    char utf8[4];
    int length =
        ::WideCharToMultiByte(CP_UTF8, 0, &wide, 1, utf8, 4, nullptr, nullptr);
    char before = 0;
    ::CharToOemBuffA(&ansi, &before, 1);
    EXPECT_EQ(ToOem(std::string(utf8, length)), std::string(1, before)) << b;
  }
}

// One "?" per character the OEM code page lacks: never a look-alike such as
// the "\" that best fit makes of U+FF3C.
TEST(Win32Names, CharacterTheConsoleLacksIsAQuestionMark) {
  UINT oem = ::GetOEMCP();
  if (oem != 437 && oem != 850) GTEST_SKIP() << "OEM code page " << oem;
  EXPECT_EQ(ToOem(Bytes(u8"..＼out＼secret")), "..?out?secret");
  EXPECT_EQ(ToOem(Bytes(u8"Łódź")),
            "?\xa2"
            "d?");
  EXPECT_EQ(ToOem(Bytes(u8"東京 🎉")), "?? ?");
  EXPECT_EQ(ToOem("a\xff\xc3z"), "a??z");  // each invalid byte one "?"
}

}  // namespace
