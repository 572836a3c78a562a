// Process start and end, the command line, the executable's path, whether
// it runs under Wine, and the last error code. The names are the
// interface's; the calls are the wide ones, their strings handed on in
// UTF-8.
#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"

namespace sys {

// The system keeps the command line and the standard handles itself, so
// there is nothing to take over from the runtime.
void StartProcess(int, char**) {}

void EndProcess(unsigned exitCode) { ::ExitProcess(exitCode); }

// The walk keeps its way down on the heap and reaches each folder relative
// to the one above, so no depth of tree comes near the end of the stack; a
// fault is left to the system.
void OnStackExhausted(StackExhaustedHandler) {}

// The runtime's argv is not used: its quoting rules are not the program's.
std::vector<std::string> GetParameters(CommandLineSplitter split) {
  const char16_t* line = reinterpret_cast<const char16_t*>(::GetCommandLineW());
  std::vector<std::string> parameters = split(Utf16ToUtf8(line));
  if (!parameters.empty()) parameters.erase(parameters.begin());
  return parameters;
}

// The whole path, however long: the buffer grows until the path fits.
std::string ExecutablePath() {
  std::u16string buffer(MAX_PATH + 1, u'\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD length = ::GetModuleFileNameW(nullptr, Wide(buffer), size);
    if (length == 0) return "";
    if (length < size) {
      buffer.resize(length);
      return Utf16ToUtf8(buffer);
    }
    if (size > 0x10000) return "";  // beyond any path the system has
    buffer.resize(buffer.size() * 2);
  }
}

// The program's strings are UTF-8, which has no lead bytes.
std::bitset<256> DoubleByteLeadBytes() { return {}; }

Dword GetLastError() { return ::GetLastError(); }

void CloseKeepingError(HANDLE handle) {
  DWORD code = ::GetLastError();
  ::CloseHandle(handle);
  ::SetLastError(code);
}

bool UnderWine() {
  static const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"),
                                            "wine_get_version") != nullptr;
  return wine;
}

}  // namespace sys
