// ReadAnswer, WaitForReturn and ReadAnswer once more over standard input fed
// from the fuzz data, against a model of the rules that sees the input as
// one stream, however the reads cut it up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/state.h"
#include "console/streams.h"
#include "fuzz/check.h"
#include "fuzz/fake_platform.h"

namespace {

// The readers' rules over the whole input at once.
class Model {
 public:
  explicit Model(std::string_view input) : Input(input) {}

  std::string ReadAnswer() {
    std::string answer;
    for (;;) {
      const char c = Peek();
      if (c == console::kEndOfInput || c == sys::kInputLineEnd) break;
      Take();
      if (answer.size() < console::kMaxAnswerKept) answer += c;
    }
    SkipToNextLine();
    return answer;
  }

  void SkipToNextLine() {
    for (;;) {
      const char c = Peek();
      if (c == console::kEndOfInput) return;
      Take();
      if (c == sys::kInputLineEnd) break;
    }
    if (sys::kInputLineEndFollower >= 0 &&
        Peek() == static_cast<char>(sys::kInputLineEndFollower))
      Take();
  }

  std::size_t position() const { return Position; }
  std::size_t lastPeeked() const { return LastPeeked; }

 private:
  // The marker byte, in the input or standing for its end, is never taken.
  char Peek() {
    LastPeeked = std::max(LastPeeked, Position);
    return Position < Input.size() ? Input[Position] : console::kEndOfInput;
  }
  void Take() { ++Position; }

  std::string_view Input;
  std::size_t Position = 0;
  std::size_t LastPeeked = 0;
};

bool Holds(const std::string& text, char c) {
  return text.find(c) != std::string::npos;
}

}  // namespace

// First byte: bit 7 ends the input with a broken pipe, bits 0-6 choose how
// the reads cut it (see fake::Script). The rest is standard input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1),
                               size - 1);

  Model model(input);
  const std::string expectedFirst = model.ReadAnswer();
  model.SkipToNextLine();
  const std::string expectedSecond = model.ReadAnswer();

  fake::Start(
      {input, data[0] & 0x7Fu, (data[0] & 0x80) != 0, model.lastPeeked()});
  console::theConsole.In = {};
  const std::string first = ReadAnswer();
  WaitForReturn();
  const std::string second = ReadAnswer();
  const fake::Record& record = fake::Result();

  FUZZ_CHECK(!Holds(first, sys::kInputLineEnd));
  FUZZ_CHECK(!Holds(first, console::kEndOfInput));
  FUZZ_CHECK(first.size() <= console::kMaxAnswerKept);
  FUZZ_CHECK(input.substr(0, first.size()) == first);
  FUZZ_CHECK(first == expectedFirst);
  FUZZ_CHECK(second == expectedSecond);

  FUZZ_CHECK(record.StandardHandleCalls == 1);
  FUZZ_CHECK(record.OutputCalls == 0);
  FUZZ_CHECK(record.ReadCalls <= input.size() + 2);
  // The end must be met exactly when the rules look past the last byte, and
  // every byte they look at must have been read.
  FUZZ_CHECK(record.Ended == (model.lastPeeked() == input.size()));
  FUZZ_CHECK(record.Served >= std::min(model.lastPeeked() + 1, input.size()));

  // What was read but not taken is what the buffer still holds, so the
  // stream stands where the model does.
  const console::InputStream& in = console::theConsole.In;
  FUZZ_CHECK(in.Position() <= in.Count());
  FUZZ_CHECK(in.Count() <= console::kBufferSize);
  if (record.Ended) {
    FUZZ_CHECK(in.Count() - in.Position() == 1);
    FUZZ_CHECK(in.Byte(in.Position()) == console::kEndOfInput);
    FUZZ_CHECK(model.position() == input.size());
  } else {
    const std::size_t unread = in.Count() - in.Position();
    FUZZ_CHECK(unread <= record.Served);
    FUZZ_CHECK(record.Served - unread == model.position());
  }
  return 0;
}
