// CutList, the reader of a list of changes for U, over any bytes: byte 0
// picks the system's rules (bit 0: CR LF and LF, else LF or NUL), the rest
// is the list. Checked against a second reading of the rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "removal/removal.h"

namespace {

bool StartsUtf16(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

// The rules a byte at a time.
ListLines Model(std::string_view bytes, bool crLf) {
  ListLines list;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes = bytes.substr(3);
  bool nul = false;
  for (char c : bytes) nul = nul || c == '\0';
  if (StartsUtf16(bytes) || (crLf && nul)) {
    list.Utf16 = true;
    return list;
  }
  std::string line;
  bool open = false;
  for (char c : bytes) {
    if (c == (nul ? '\0' : '\n')) {
      if (crLf && !line.empty() && line.back() == '\r') line.pop_back();
      list.Lines.push_back(line);
      line.clear();
      open = false;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) {
    if (crLf && !line.empty() && line.back() == '\r') line.pop_back();
    list.Lines.push_back(line);
  }
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const bool crLf = data[0] & 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1),
                               size - 1);
  const ListLines list = CutList(bytes, crLf);
  const ListLines model = Model(bytes, crLf);
  FUZZ_CHECK(list.Utf16 == model.Utf16);
  FUZZ_CHECK(list.Lines == model.Lines);
  if (list.Utf16) {
    FUZZ_CHECK(list.Lines.empty());
    return 0;
  }
  // No line holds what ends one, and the lines are all there is of the
  // list, but for its mark, its line ends and a CR before each.
  std::string_view body = bytes;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  const char end = body.find('\0') != std::string_view::npos ? '\0' : '\n';
  std::size_t kept = 0;
  for (const std::string& line : list.Lines) {
    FUZZ_CHECK(line.find(end) == std::string::npos);
    kept += line.size();
  }
  std::size_t ends = 0;
  for (char c : body) ends += c == end;
  FUZZ_CHECK(kept <= body.size() - ends);
  FUZZ_CHECK(body.size() - ends - kept <= (crLf ? list.Lines.size() : 0));
  return 0;
}
