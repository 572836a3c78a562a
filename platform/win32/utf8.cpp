/*
 * Converts between UTF-8 and UTF-16. Both ways to UTF-16 step through NextCodePoint, which moves
 * the position on even when it refuses, and part only there: Utf8ToUtf16 gives up,
 * ListedNameToUtf16 first tries the bytes as a lone surrogate. After a false, wide holds what was
 * converted so far.
 */
#include "platform/win32/utf8.h"

#include "platform/utf8_encode.h"

namespace sys {
namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

bool NextCodePoint(std::string_view text, std::size_t& position,
                   char32_t& codePoint) {
  // Read unchecked: position must be below text.size().
  const unsigned char lead = static_cast<unsigned char>(text[position]);
  std::size_t length = lead < 0x80   ? 1
                       : lead < 0xC2 ? 0  // continuation byte or overlong
                       : lead < 0xE0 ? 2
                       : lead < 0xF0 ? 3
                       : lead < 0xF5 ? 4
                                     : 0;
  if (length == 0 || text.size() - position < length) {
    ++position;
    return false;
  }
  // The mask drops the length bits of the lead: for E2 82 AC, 0x7F >> 3 leaves 2, and the loop
  // makes it 0x20AC.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[position + k]);
    if ((next & 0xC0) != 0x80) {
      ++position;
      return false;
    }
    c = (c << 6) | (next & 0x3F);
  }
  // Indexed by length. The lead alone does not rule out every overlong form: E0 80 80 gets here as
  // 0, below 0x800.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF || IsSurrogate(c)) {
    ++position;
    return false;
  }
  position += length;
  codePoint = c;
  return true;
}

bool Utf8ToUtf16(std::string_view text, std::u16string& wide) {
  wide.clear();
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    if (!NextCodePoint(text, i, c)) return false;
    if (c < 0x10000) {
      wide += static_cast<char16_t>(c);
    } else {
      // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200: D83D DE00.
      wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return true;
}

bool ListedNameToUtf16(std::string_view name, std::u16string& wide) {
  wide.clear();
  for (std::size_t i = 0; i < name.size();) {
    // NextCodePoint moves i even on failure, so the surrogate test needs the start kept.
    const std::size_t at = i;
    char32_t c;
    if (NextCodePoint(name, i, c)) {
      if (c < 0x10000) {
        wide += static_cast<char16_t>(c);
      } else {
        wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
      continue;
    }
    // The three bytes Utf16ToUtf8 gives a lone surrogate: ED A0..BF 80..BF.
    auto byte = [&](std::size_t k) {
      return static_cast<unsigned char>(name[at + k]);
    };
    if (name.size() - at < 3 || byte(0) != 0xED || (byte(1) & 0xE0) != 0xA0 ||
        (byte(2) & 0xC0) != 0x80)
      return false;
    // ED A0 80 gives 0xD000 | 0x800 | 0, which is D800.
    wide += static_cast<char16_t>(0xD000 | ((byte(1) & 0x3F) << 6) |
                                  (byte(2) & 0x3F));
    i = at + 3;
  }
  return true;
}

void Utf16ToUtf8(std::u16string_view wide, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    // Only a high unit followed by a low one is joined; a lone one goes on as it is.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() &&
        wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);
  }
}

std::string Utf16ToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  Utf16ToUtf8(wide, out);
  return out;
}

}  // namespace sys
