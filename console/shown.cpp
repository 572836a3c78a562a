#include "console/console.h"

// A name is the tree's, and anyone who can write there chooses it: a
// control character in it could retitle or clear the user's terminal.
std::string Shown(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const unsigned char next =
        i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c < 0x20 || c == 0x7F) {
      shown += '?';
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080-U+009F
      shown += '?';
      ++i;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}
