// UTF-8 inside, UTF-16 at the system: the two conversions of the Windows
// layer. Plain C++ without <windows.h>, so that they can be fuzzed anywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sys {

// The next code point of text at position, which moves past it; false, and
// position one byte on, for a byte that starts no valid sequence (overlong
// forms, encoded surrogates and values past U+10FFFF included).
bool NextCodePoint(std::string_view text, std::size_t& position,
                   char32_t& codePoint);

// Strict: false for any invalid UTF-8, so that no name is ever guessed.
bool Utf8ToUtf16(std::string_view text, std::u16string& wide);

// Never fails. A lone surrogate, which a listing can hold, becomes its
// three-byte form: no valid UTF-8, so Utf8ToUtf16 refuses it and it can
// never come back as some other name.
std::string Utf16ToUtf8(std::u16string_view wide);
// The same into out, whose buffer serves again.
void Utf16ToUtf8(std::u16string_view wide, std::string& out);

// A name a listing gave, back to the UTF-16 it was: as Utf8ToUtf16, and a
// lone surrogate in the form Utf16ToUtf8 gave it. Only for names that came
// from a listing; what the user typed goes through Utf8ToUtf16.
bool ListedNameToUtf16(std::string_view name, std::u16string& wide);

}  // namespace sys
