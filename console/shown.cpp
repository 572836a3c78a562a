// Names shown safely. A name is the tree's, and anyone who can write there
// chooses it: a control character in it could retitle or clear the user's
// terminal, and a direction control makes "rlo\u202Etxt.exe" read as
// another name. What is a control depends on the form the name leaves in,
// so the filter runs on each character as that form has it.
#include "console/shown.h"

#include "console/console.h"

namespace console {
namespace {

// C0, DEL and C1, and the embeddings, overrides and isolates of the
// bidirectional algorithm.
bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// A code page can make a control byte of a printable character: best fit
// turns "•" into BEL for the OEM code page 437.
bool HoldsControlByte(std::string_view bytes) {
  for (char b : bytes)
    if (static_cast<unsigned char>(b) < 0x20 || b == 0x7F) return true;
  return false;
}

}  // namespace

void AppendShown(std::string_view name, Form form, std::string& out) {
  for (std::size_t i = 0; i < name.size();) {
    // Printable ASCII is no control and the same byte in every form: most
    // names are nothing else, and the echo shows every name.
    std::size_t plain = i;
    while (plain < name.size() && name[plain] >= 0x20 && name[plain] < 0x7F)
      ++plain;
    out.append(name.substr(i, plain - i));
    i = plain;
    if (i == name.size()) break;
    const std::size_t start = i;
    char32_t c = 0;
    if (!sys::NextCodePoint(name, i, c) || IsControl(c)) {
      out += '?';
    } else if (form == Form::kConsole) {
      out.append(name.substr(start, i - start));
    } else {
      const std::size_t at = out.size();
      sys::AppendEncodedForFile(c, out);
      if (HoldsControlByte(std::string_view(out).substr(at))) {
        out.resize(at);
        out += '?';
      }
    }
  }
}

void AppendOwn(std::string_view own, Form form, std::string& out) {
  if (own.empty()) return;
  if (form == Form::kConsole) {
    out.append(own);
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + own.size());
  out.resize(at + sys::EncodeForFile(own.data(), out.data() + at,
                                     static_cast<sys::Dword>(own.size())));
}

std::string Rendered(const Text& text, Form form) {
  const std::string_view bytes = text.bytes();
  std::string out;
  out.reserve(bytes.size());
  std::size_t done = 0;
  for (const auto& [begin, end] : text.names()) {
    AppendOwn(bytes.substr(done, begin - done), form, out);
    AppendShown(bytes.substr(begin, end - begin), form, out);
    done = end;
  }
  AppendOwn(bytes.substr(done), form, out);
  return out;
}

}  // namespace console

Text& Text::operator+=(const Text& more) {
  const std::size_t offset = Bytes.size();
  Bytes += more.Bytes;
  const std::size_t count = more.Names.size();  // more may be this text
  Names.reserve(Names.size() + count);
  for (std::size_t k = 0; k < count; ++k)
    Names.emplace_back(offset + more.Names[k].first,
                       offset + more.Names[k].second);
  return *this;
}

Text Shown(std::string_view name) {
  Text text(name);
  if (!name.empty()) text.Names.emplace_back(0, name.size());
  return text;
}
