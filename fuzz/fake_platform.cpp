// The system services that console/ uses, over a script in memory. Built with
// the Windows conventions by default, with the POSIX ones when
// TOVRILA_FAKE_POSIX is defined.
#include "fuzz/fake_platform.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/check.h"
#include "platform/platform.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define TOVRILA_FAKE_ASAN 1
#endif
#endif

namespace sys {

#if defined(TOVRILA_FAKE_POSIX)
const std::string_view kOutputLineEnd = "\n";
const char kInputLineEnd = '\n';
const int kInputLineEndFollower = -1;
const Dword kErrorBrokenPipe = 32;  // EPIPE
const bool kAsciiConsoleReport = false;
#else
const std::string_view kOutputLineEnd = "\r\n";
const char kInputLineEnd = '\r';
const int kInputLineEndFollower = '\n';
const Dword kErrorBrokenPipe = 109;
const bool kAsciiConsoleReport = true;
#endif

}  // namespace sys

namespace fake {
namespace {

const sys::Handle kInput =
    reinterpret_cast<sys::Handle>(static_cast<std::intptr_t>(0x10));
const sys::Handle kOutput =
    reinterpret_cast<sys::Handle>(static_cast<std::intptr_t>(0x11));

Script script;
Record record;
std::uint32_t randomState = 0;
sys::Dword lastError = 0;

sys::Dword NextChunk(sys::Dword asked) {
  if (script.chunking == 0) return asked;
  sys::Dword chunk;
  if (script.chunking < 64) {
    chunk = script.chunking;
  } else {
    randomState = randomState * 1103515245u + 12345u;
    chunk = 1 + (randomState >> 16) % asked;
  }
  return chunk < asked ? chunk : asked;
}

}  // namespace

void Start(const Script& s) {
  script = s;
  record = {};
  randomState = s.chunking;
  lastError = 0;
}

const Record& Result() { return record; }

}  // namespace fake

namespace sys {

using fake::record;
using fake::script;

Handle GetStdHandle(Dword which) {
  ++record.stdHandleCalls;
  if (which == kStdInputHandle) return fake::kInput;
  FUZZ_CHECK(which == kStdOutputHandle);
  return fake::kOutput;
}

bool ReadFile(Handle file, void* buffer, Dword size, Dword& bytesRead) {
  bytesRead = 0;
  ++record.readCalls;
  FUZZ_CHECK(file == fake::kInput);
  FUZZ_CHECK(!record.ended);  // the end lasts: no read may follow it
  FUZZ_CHECK(size > 0);       // 0 bytes back would pass for the end
  FUZZ_CHECK(record.served <= script.lastNeeded);
#if defined(TOVRILA_FAKE_ASAN)
  // The whole buffer offered must be the caller's, not just the bytes that
  // happen to arrive this time.
  FUZZ_CHECK(__asan_region_is_poisoned(buffer, size) == nullptr);
#endif
  const std::size_t left = script.input.size() - record.served;
  if (left == 0) {
    record.ended = true;
    if (script.endAsBrokenPipe) {
      fake::lastError = kErrorBrokenPipe;
      return false;
    }
    return true;
  }
  Dword take = fake::NextChunk(size);
  if (take > left) take = static_cast<Dword>(left);
  std::memcpy(buffer, script.input.data() + record.served, take);
  record.served += take;
  bytesRead = take;
  return true;
}

bool WriteFile(Handle file, const void*, Dword) {
  ++record.outputCalls;
  FUZZ_CHECK(file == fake::kOutput);
  return true;
}

Dword GetFileType(Handle file) {
  ++record.outputCalls;
  FUZZ_CHECK(file == fake::kOutput);
  return kFileTypeChar;
}

bool CloseHandle(Handle) {
  ++record.outputCalls;
  return true;
}

Dword GetLastError() { return fake::lastError; }

Dword CharToOemBuffA(const char* source, char* destination, Dword length) {
  ++record.outputCalls;
  std::memmove(destination, source, length);
  return length;
}

bool NextCodePoint(std::string_view text, std::size_t& position,
                   char32_t& codePoint) {
  ++record.outputCalls;
  codePoint = static_cast<unsigned char>(text[position++]);
  return true;
}

void AppendCharToOem(char32_t codePoint, std::string& out) {
  ++record.outputCalls;
  out += static_cast<char>(codePoint);
}

bool GetConsoleMode(Handle file, Dword& mode) {
  ++record.outputCalls;
  FUZZ_CHECK(file == fake::kOutput);
  mode = 0;
  return true;
}

bool WriteConsoleW(Handle file, std::string_view) {
  ++record.outputCalls;
  FUZZ_CHECK(file == fake::kOutput);
  return true;
}

bool IsSameConsole(Handle, Handle) {
  ++record.outputCalls;
  return false;
}

// Nothing here fails in a way the readers must report, so the failure path
// is never right.
void ExitProcess(unsigned exitCode) {
  std::fprintf(stderr, "ExitProcess(%u) reached\n", exitCode);
  std::abort();
}

// The readers never run deep enough to exhaust the stack.
void OnStackExhausted(StackExhaustedHandler) {}

std::string DescribeError(Dword code) {
  return "Fehler " + std::to_string(code) + " des Testsystems";
}

}  // namespace sys
