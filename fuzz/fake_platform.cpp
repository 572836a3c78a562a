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
  if (script.Chunking == 0) return asked;
  sys::Dword chunk;
  if (script.Chunking < 64) {
    chunk = script.Chunking;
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
  randomState = s.Chunking;
  lastError = 0;
}

const Record& Result() { return record; }

}  // namespace fake

namespace sys {

using fake::record;
using fake::script;

Handle StandardHandle(Dword which) {
  ++record.StandardHandleCalls;
  if (which == kStandardInput) return fake::kInput;
  FUZZ_CHECK(which == kStandardOutput);
  return fake::kOutput;
}

bool ReadBytes(Handle file, void* buffer, Dword size, Dword& bytesRead) {
  bytesRead = 0;
  ++record.ReadCalls;
  FUZZ_CHECK(file == fake::kInput);
  FUZZ_CHECK(!record.Ended);  // the end lasts: no read may follow it
  FUZZ_CHECK(size > 0);       // 0 bytes back would pass for the end
  FUZZ_CHECK(record.Served <= script.lastNeeded);
#if defined(TOVRILA_FAKE_ASAN)
  // The whole buffer offered must be the caller's, not just the bytes that
  // happen to arrive this time.
  FUZZ_CHECK(__asan_region_is_poisoned(buffer, size) == nullptr);
#endif
  const std::size_t left = script.Input.size() - record.Served;
  if (left == 0) {
    record.Ended = true;
    if (script.EndAsBrokenPipe) {
      fake::lastError = kErrorBrokenPipe;
      return false;
    }
    return true;
  }
  Dword take = fake::NextChunk(size);
  if (take > left) take = static_cast<Dword>(left);
  std::memcpy(buffer, script.Input.data() + record.Served, take);
  record.Served += take;
  bytesRead = take;
  return true;
}

bool WriteBytes(Handle file, const void*, Dword) {
  ++record.OutputCalls;
  FUZZ_CHECK(file == fake::kOutput);
  return true;
}

Dword FileTypeOf(Handle file) {
  ++record.OutputCalls;
  FUZZ_CHECK(file == fake::kOutput);
  return kFileTypeCharacterDevice;
}

bool Close(Handle) {
  ++record.OutputCalls;
  return true;
}

Dword GetLastError() { return fake::lastError; }

Dword EncodeForFile(const char* source, char* destination, Dword length) {
  ++record.OutputCalls;
  std::memmove(destination, source, length);
  return length;
}

bool NextCodePoint(std::string_view text, std::size_t& position,
                   char32_t& codePoint) {
  ++record.OutputCalls;
  codePoint = static_cast<unsigned char>(text[position++]);
  return true;
}

void AppendEncodedForFile(char32_t codePoint, std::string& out) {
  ++record.OutputCalls;
  out += static_cast<char>(codePoint);
}

bool IsConsole(Handle file) {
  ++record.OutputCalls;
  FUZZ_CHECK(file == fake::kOutput);
  return true;
}

bool WriteToConsole(Handle file, std::string_view) {
  ++record.OutputCalls;
  FUZZ_CHECK(file == fake::kOutput);
  return true;
}

bool IsSameConsole(Handle, Handle) {
  ++record.OutputCalls;
  return false;
}

// Nothing here fails in a way the readers must report, so the failure path
// is never right.
void EndProcess(unsigned exitCode) {
  std::fprintf(stderr, "EndProcess(%u) reached\n", exitCode);
  std::abort();
}

// The readers never run deep enough to exhaust the stack.
void OnStackExhausted(StackExhaustedHandler) {}

// Nobody interrupts a fuzzed read: a wait is never broken, and the ending
// of an interrupted run is never right.
void OnInterrupt(InterruptHandler) {}
void InterruptBreaksWaits(bool) {}
bool Interrupted() { return false; }
void EndAsInterrupted() {
  std::fprintf(stderr, "EndAsInterrupted reached\n");
  std::abort();
}

bool TakesWrites(Handle file) {
  ++record.OutputCalls;
  FUZZ_CHECK(file == fake::kOutput);
  return true;
}

unsigned TerminalColumns(Handle) { return 80; }

std::string DescribeError(Dword code) {
  return "Fehler " + std::to_string(code) + " des Testsystems";
}

}  // namespace sys
