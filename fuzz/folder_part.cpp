// FolderPart over any path, with the delimiters of either platform and with
// or without a double-byte code page's lead bytes.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "front/command_line.h"
#include "fuzz/check.h"

namespace {

std::bitset<256> LeadByteRange(unsigned first, unsigned last) {
  std::bitset<256> set;
  for (unsigned c = first; c <= last; ++c) set[c] = true;
  return set;
}

// Code page 932 (Shift JIS).
std::bitset<256> ShiftJisLeadBytes() {
  return LeadByteRange(0x81, 0x9F) | LeadByteRange(0xE0, 0xFC);
}

// A byte is a trail byte when the run of lead bytes right before it has odd
// length. Counting runs instead of pairing bytes off, as the program does,
// makes a slip in either show as a difference.
std::string ReferenceFolderPart(std::string_view path,
                                std::string_view delimiters,
                                const std::bitset<256>& leadBytes) {
  std::size_t end = 0;
  std::size_t leadRun = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    const bool trail = leadRun % 2 == 1;
    if (!trail && delimiters.find(path[i]) != std::string_view::npos)
      end = i + 1;
    leadRun = leadBytes[c] ? leadRun + 1 : 0;
  }
  return std::string(path.substr(0, end));
}

}  // namespace

// First byte: bit 0 picks "/" over "\:", bits 1-2 the lead bytes (none,
// code page 932, or 0x81-0xFE as in code pages 936, 949 and 950). The rest
// is the path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::string_view delimiters = (data[0] & 1) ? "/" : "\\:";
  std::bitset<256> leadBytes;
  switch ((data[0] >> 1) & 3) {
    case 1: leadBytes = ShiftJisLeadBytes(); break;
    case 2: leadBytes = LeadByteRange(0x81, 0xFE); break;
    default: break;
  }
  const std::string_view path(reinterpret_cast<const char*>(data + 1),
                              size - 1);

  const std::string folder = FolderPart(path, delimiters, leadBytes);

  FUZZ_CHECK(path.substr(0, folder.size()) == folder);
  FUZZ_CHECK(folder.empty() ||
             delimiters.find(folder.back()) != std::string_view::npos);
  if (leadBytes.none())
    FUZZ_CHECK(path.find_first_of(delimiters, folder.size()) ==
               std::string_view::npos);
  FUZZ_CHECK(folder == ReferenceFolderPart(path, delimiters, leadBytes));
  // Whether a byte is a trail byte depends only on the bytes before it, so
  // the folder part of a folder part is itself.
  FUZZ_CHECK(FolderPart(folder, delimiters, leadBytes) == folder);
  return 0;
}
