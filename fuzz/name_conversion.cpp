// The UTF-8 <-> UTF-16 conversion of the Windows layer. Byte 0 picks the
// direction: even, the rest is UTF-8 as the program holds it (a parameter,
// a path it builds); odd, the rest is UTF-16 as a listing gives it, lone
// surrogates included. Either way a name that goes to the system is the
// name that came from it, or none at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "platform/win32/utf8.h"

namespace {

bool HasLoneSurrogate(std::u16string_view wide) {
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] >= 0xDC00 && wide[i] <= 0xDFFF) return true;
    if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF) {
      if (i + 1 == wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF)
        return true;
      ++i;
    }
  }
  return false;
}

void FromProgram(std::string_view text) {
  std::u16string wide;
  if (!sys::Utf8ToUtf16(text, wide)) return;
  FUZZ_CHECK(!HasLoneSurrogate(wide));
  FUZZ_CHECK(sys::Utf16ToUtf8(wide) == text);
  // What the console conversion walks through: every byte is consumed and
  // each step is one code point of the same text.
  std::u16string again;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t before = i;
    char32_t c = 0;
    FUZZ_CHECK(sys::NextCodePoint(text, i, c));
    FUZZ_CHECK(i > before && i - before <= 4);
  }
  FUZZ_CHECK(i == text.size());
}

void FromListing(std::string_view bytes) {
  std::u16string listed;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    listed +=
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                              static_cast<unsigned char>(bytes[i + 1]) << 8);
  const std::string name = sys::Utf16ToUtf8(listed);
  std::u16string back;
  const bool reachable = sys::Utf8ToUtf16(name, back);
  FUZZ_CHECK(reachable == !HasLoneSurrogate(listed));
  if (reachable) FUZZ_CHECK(back == listed);
  // Invalid bytes are stepped over one at a time, never past the end.
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t before = i;
    char32_t c = 0;
    sys::NextCodePoint(name, i, c);
    FUZZ_CHECK(i > before && i <= name.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0)
    FromProgram(rest);
  else
    FromListing(rest);
  return 0;
}
