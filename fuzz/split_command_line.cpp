// SplitCommandLine over whatever GetCommandLineA could hand over: the bytes
// up to the first NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "front/command_line.h"
#include "fuzz/check.h"

namespace {

bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }

// The splitting rules once more, written as a state machine of their own so
// that a slip in either version shows as a difference. A quoted stretch past
// the cap is cut there and skipped to its closing quote.
std::vector<std::string> ReferenceSplit(std::string_view line) {
  std::vector<std::string> parameters;
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    for (;;) {
      while (i < n && IsBlank(static_cast<unsigned char>(line[i]))) ++i;
      if (i + 1 < n && line[i] == '"' && line[i + 1] == '"')
        i += 2;
      else
        break;
    }
    std::string parameter;
    bool quoted = false;
    for (; i < n; ++i) {
      const char c = line[i];
      if (quoted) {
        if (c == '"')
          quoted = false;
        else if (parameter.size() < kMaxParameterLength)
          parameter += c;
        continue;
      }
      if (static_cast<unsigned char>(c) <= 32) break;
      if (parameter.size() == kMaxParameterLength) break;
      if (c == '"')
        quoted = true;
      else
        parameter += c;
    }
    if (parameter.empty()) break;
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

// Whether the bytes of text occur in line in the same order, quotes of line
// left out.
bool IsSubsequenceWithoutQuotes(const std::string& text,
                                std::string_view line) {
  std::size_t k = 0;
  for (char c : line)
    if (c != '"' && k < text.size() && text[k] == c) ++k;
  return k == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::string_view line = all.substr(0, all.find('\0'));

  const std::vector<std::string> parameters = SplitCommandLine(line);

  std::size_t total = 0;
  std::string joinedBytes;
  for (const std::string& parameter : parameters) {
    FUZZ_CHECK(!parameter.empty());
    FUZZ_CHECK(parameter.size() <= kMaxParameterLength);
    FUZZ_CHECK(parameter.find('"') == std::string::npos);
    FUZZ_CHECK(parameter.find('\0') == std::string::npos);
    total += parameter.size();
    joinedBytes += parameter;
  }
  FUZZ_CHECK(total <= line.size());
  FUZZ_CHECK(IsSubsequenceWithoutQuotes(joinedBytes, line));

  FUZZ_CHECK(parameters == ReferenceSplit(line));

  // Every parameter quoted and the lot joined by spaces must cut back into
  // the same list: that is how a caller passes paths with blanks in them.
  std::string quoted;
  for (const std::string& parameter : parameters)
    quoted += '"' + parameter + "\" ";
  FUZZ_CHECK(SplitCommandLine(quoted) == parameters);
  return 0;
}
