// The console services of the Windows layer against a console of the
// test's own: what is a console, and what a console is given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win32/win32_internal.h"  // <windows.h> as the layer has it
#include "temp_folder.h"

namespace {

std::string Bytes(std::u8string_view text) {
  return std::string(text.begin(), text.end());
}

// A screen buffer of the test's console, beside the one it shows, so that
// what is written there can be read back undisturbed. Without a console,
// a test skips, unless it runs where there must be one.
class ScreenBuffer {
 public:
  ScreenBuffer() {
    handle_ = ::CreateConsoleScreenBuffer(
        GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    codePage_ = ::GetConsoleOutputCP();
  }
  ~ScreenBuffer() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    ::SetConsoleOutputCP(codePage_);
    ::CloseHandle(handle_);
  }
  bool ready() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }

  // The first count cells of the top line, after the cursor went home.
  std::u16string Top(DWORD count) const {
    std::u16string cells(count, u'\0');
    DWORD read = 0;
    ::ReadConsoleOutputCharacterW(handle_,
                                  reinterpret_cast<wchar_t*>(cells.data()),
                                  count, COORD{0, 0}, &read);
    cells.resize(read);
    return cells;
  }
  void Home() const { ::SetConsoleCursorPosition(handle_, COORD{0, 0}); }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  UINT codePage_ = 0;
};

#define NEED_CONSOLE(buffer)                                       \
  do {                                                             \
    if (!(buffer).ready()) {                                       \
      if (std::getenv("TOVRILA_EXPECT_CONSOLE"))                   \
        FAIL() << "no console where there must be one";            \
      GTEST_SKIP() << "no console (Wine gives one on a terminal)"; \
    }                                                              \
  } while (false)

// A console is what has a console mode: the null device is a character
// device too, and is written like a file.
TEST(Win32ConsoleMode, NoneForFilesPipesAndTheNullDevice) {
  TempFolder temp;
  HANDLE nul = ::CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  HANDLE disk = ::CreateFileA((temp.path() + "f").c_str(), GENERIC_WRITE, 0,
                              nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
  for (HANDLE handle : {nul, disk, read, write}) {
    EXPECT_FALSE(sys::IsConsole(handle));
    ::CloseHandle(handle);
  }
}

TEST(Win32ConsoleMode, AConsoleHasOne) {
  ScreenBuffer console;
  NEED_CONSOLE(console);
  EXPECT_TRUE(sys::IsConsole(console.handle()));
}

// The console gets the characters themselves, whatever its code page, a
// character beyond U+FFFF as its two halves; a byte of no UTF-8 is a "?".
TEST(Win32ConsoleMode, ConsoleGetsTheCharacters) {
  ScreenBuffer console;
  NEED_CONSOLE(console);
  const struct {
    std::string text;
    std::u16string cells;
  } cases[] = {
      {Bytes(u8"Привет Übung 東京 •"), u"Привет Übung 東京 •"},
      {Bytes(u8"a🎉b"), u"a🎉b"},
      {"x\xff\xc3y", u"x??y"},
  };
  for (UINT codePage : {437u, 850u, 65001u}) {
    ::SetConsoleOutputCP(codePage);
    for (const auto& c : cases) {
      console.Home();
      EXPECT_TRUE(sys::WriteToConsole(console.handle(), c.text));
      EXPECT_EQ(console.Top(static_cast<DWORD>(c.cells.size())), c.cells)
          << codePage << " " << c.text;
    }
  }
  // Longer than the buffer on the stack.
  std::string longText;
  std::u16string longCells;
  for (int i = 0; i < 300; ++i) {
    longText += Bytes(u8"Ж");
    longCells += u'Ж';
  }
  console.Home();
  EXPECT_TRUE(sys::WriteToConsole(console.handle(), longText));
  EXPECT_EQ(console.Top(static_cast<DWORD>(longCells.size())), longCells);
}

}  // namespace
