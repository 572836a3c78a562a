// SplitCommandLine over whatever GetCommandLineA could hand over: the bytes
// up to the first NUL. The bytes after it, cut at each further NUL, are the
// parameters a script passes, quoted as the C runtime's quoting does it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "front/command_line.h"
#include "fuzz/check.h"

namespace {

bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }
bool IsControl(unsigned char c) { return c >= 1 && c < 32 && c != '\t'; }

// Whether a control byte other than the tab stands in text before a byte
// that belongs to a parameter (or to a quote), from 0 on.
bool ControlBeforeMore(std::string_view text, std::size_t from = 0) {
  bool control = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (control && c > 32) return true;
    control |= IsControl(c);
  }
  return false;
}

std::size_t BackslashesBefore(std::string_view line, std::size_t at) {
  std::size_t run = 0;
  while (run < at && line[at - 1 - run] == '\\') ++run;
  return run;
}

// The splitting rules once more, written as a state machine of their own so
// that a slip in either version shows as a difference. A quoted stretch past
// the cap is cut there and skipped to its closing quote. Whether the quotes
// pair up is left to the caller, which counts them.
SplitLine ReferenceSplit(std::string_view line) {
  SplitLine split;
  std::size_t i = 0;
  const std::size_t n = line.size();
  std::size_t escapes = 0;
  bool ambiguous = false;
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
    // Whether every byte of the parameter so far lies in one quoted
    // stretch that opened at its start.
    bool oneStretch = true;
    for (std::size_t first = i; i < n; ++i) {
      const char c = line[i];
      const bool escape = c == '"' && BackslashesBefore(line, i) % 2 == 1;
      if (quoted) {
        if (c == '"') {
          quoted = false;
          const bool ends =
              i + 1 == n || static_cast<unsigned char>(line[i + 1]) <= 32;
          if (escape && (++escapes > 1 || !oneStretch || !ends))
            ambiguous = true;
        } else if (parameter.size() < kMaxParameterLength) {
          parameter += c;
        }
        continue;
      }
      if (static_cast<unsigned char>(c) <= 32) break;
      if (parameter.size() == kMaxParameterLength) break;
      if (i != first) oneStretch = false;
      if (c == '"') {
        quoted = true;
        if (escape) ambiguous = true;
      } else {
        parameter += c;
      }
    }
    if (parameter.empty()) break;
    split.Parameters.push_back(std::move(parameter));
  }
  if (ambiguous) split = {{}, LineFault::kAmbiguousEscape};
  return split;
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

// A parameter as the C runtime's quoting writes it (Python's subprocess,
// and with quoteQuotes as .NET does): each quote after its backslashes
// doubled and one more, and the backslashes before a closing quote doubled.
std::string CrtQuoted(const std::string& parameter, bool quoteQuotes) {
  const bool wrap = parameter.empty() ||
                    parameter.find_first_of(" \t") != std::string::npos ||
                    (quoteQuotes && parameter.find('"') != std::string::npos);
  std::string out = wrap ? "\"" : "";
  std::size_t backslashes = 0;
  for (char c : parameter) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = 2 * backslashes + 1;
    out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(wrap ? 2 * backslashes : backslashes, '\\');
  if (wrap) out += '"';
  return out;
}

// What these rules make of a script's parameter that holds no quote: the
// same bytes, but for the doubled backslashes before a closing quote.
std::string AsSplit(const std::string& parameter) {
  if (parameter.find_first_of(" \t") == std::string::npos) return parameter;
  std::size_t run = 0;
  while (run < parameter.size() &&
         parameter[parameter.size() - 1 - run] == '\\')
    ++run;
  return parameter + std::string(run, '\\');
}

void CheckScriptParameters(std::string_view rest) {
  std::vector<std::string> given{"t.exe"};
  for (std::size_t at = 0; at <= rest.size();) {
    std::size_t end = rest.find('\0', at);
    if (end == std::string_view::npos) end = rest.size();
    given.emplace_back(rest.substr(at, end - at));
    at = end + 1;
  }
  bool anyQuote = false;
  // Only bytes the C runtime and these rules agree on, and no parameter
  // that the cap cuts.
  bool plain = true;
  // A control byte inside a parameter, before more of it: cut there, its
  // pieces would be targets nobody named ("T:\<LF>D" once cleared T:).
  bool cutInside = false;
  for (const std::string& parameter : given) {
    anyQuote |= parameter.find('"') != std::string::npos;
    for (unsigned char c : parameter)
      if (IsControl(c)) plain = false;
    cutInside |= ControlBeforeMore(parameter);
    if (2 * parameter.size() > kMaxParameterLength) plain = false;
  }
  for (bool quoteQuotes : {false, true}) {
    std::string line;
    for (const std::string& parameter : given)
      line += CrtQuoted(parameter, quoteQuotes) + " ";
    const SplitLine split = SplitCommandLine(line);
    // No Windows name holds a quote: a script that passes one named no
    // entry, and the line must start nothing.
    if (anyQuote || cutInside) FUZZ_CHECK(split.Fault != LineFault::kNone);
    if (anyQuote || !plain) continue;
    FUZZ_CHECK(split.Fault == LineFault::kNone);
    std::vector<std::string> expected;
    for (const std::string& parameter : given)
      if (!parameter.empty())  // a pair of quotes is skipped
        expected.push_back(AsSplit(parameter));
    FUZZ_CHECK(split.Parameters == expected);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = all.find('\0');
  std::string_view line = all.substr(0, nul);

  const SplitLine split = SplitCommandLine(line);
  const std::vector<std::string>& parameters = split.Parameters;

  std::size_t quotes = 0;
  for (char c : line) quotes += c == '"';
  FUZZ_CHECK((split.Fault == LineFault::kQuotesUnpaired) == (quotes % 2 == 1));
  if (split.Fault != LineFault::kNone) FUZZ_CHECK(parameters.empty());
  if (split.Fault == LineFault::kAmbiguousEscape)
    FUZZ_CHECK(line.find("\\\"") != std::string_view::npos);
  // Told only after quotes that do not pair up, and always where it is so.
  const bool control = ControlBeforeMore(line);
  if (quotes % 2 == 0)
    FUZZ_CHECK((split.Fault == LineFault::kControlByte) == control);

  std::size_t total = 0;
  std::string joinedBytes;
  for (const std::string& parameter : parameters) {
    FUZZ_CHECK(!parameter.empty());
    FUZZ_CHECK(parameter.size() <= kMaxParameterLength);
    FUZZ_CHECK(parameter.find('"') == std::string::npos);
    FUZZ_CHECK(parameter.find('\0') == std::string::npos);
    for (unsigned char c : parameter) FUZZ_CHECK(!IsControl(c));
    total += parameter.size();
    joinedBytes += parameter;
  }
  FUZZ_CHECK(total <= line.size());
  FUZZ_CHECK(IsSubsequenceWithoutQuotes(joinedBytes, line));

  if (quotes % 2 == 0 && !control) {
    const SplitLine reference = ReferenceSplit(line);
    FUZZ_CHECK(split.Fault == reference.Fault);
    FUZZ_CHECK(parameters == reference.Parameters);
  }

  // Every parameter quoted and the lot joined by spaces must cut back into
  // the same list: that is how a caller passes paths with blanks in them. A
  // closing quote after a backslash is taken once only.
  std::string quoted;
  std::size_t endingInEscape = 0;
  for (const std::string& parameter : parameters) {
    quoted += '"' + parameter + "\" ";
    endingInEscape +=
        BackslashesBefore(parameter, parameter.size()) % 2 == 1 ? 1 : 0;
  }
  const SplitLine again = SplitCommandLine(quoted);
  if (endingInEscape > 1) {
    FUZZ_CHECK(again.Fault == LineFault::kAmbiguousEscape);
  } else {
    FUZZ_CHECK(again.Fault == LineFault::kNone);
    FUZZ_CHECK(again.Parameters == parameters);
  }

  if (nul != std::string_view::npos) CheckScriptParameters(all.substr(nul + 1));
  return 0;
}
