// Process start and end, the command line, the executable's path, the lead
// bytes of the ANSI code page, and the last error code.
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

// MAX_PATH and its terminating zero: the program never handles longer paths.
constexpr DWORD kModuleNameBuffer = 261;

}  // namespace

// The system keeps the command line and the standard handles itself, so
// there is nothing to take over from the runtime.
void StartProcess(int, char**) {}

void ExitProcess(unsigned exitCode) { ::ExitProcess(exitCode); }

// The path limit keeps a walk here a few hundred levels deep at most, far
// from the end of the stack, so a fault is left to the system.
void OnStackExhausted(StackExhaustedHandler) {}

// The runtime's argv is not used: its quoting rules are not the program's.
std::vector<std::string> GetParameters(CommandLineSplitter split) {
  std::vector<std::string> parameters = split(::GetCommandLineA());
  if (!parameters.empty()) parameters.erase(parameters.begin());
  return parameters;
}

std::string GetModuleFileNameA() {
  char buffer[kModuleNameBuffer];
  DWORD length = ::GetModuleFileNameA(nullptr, buffer, kModuleNameBuffer);
  return std::string(buffer, length);
}

std::bitset<256> GetDbcsLeadBytes() {
  std::bitset<256> leadBytes;
  if (!::GetSystemMetrics(SM_DBCSENABLED)) return leadBytes;
  CPINFO info;
  if (!::GetCPInfo(CP_ACP, &info)) return leadBytes;
  // Pairs of first and last byte of a range, up to a pair of zeros.
  for (int i = 0; i + 1 < MAX_LEADBYTES; i += 2) {
    BYTE first = info.LeadByte[i];
    BYTE last = info.LeadByte[i + 1];
    if (first == 0 && last == 0) break;
    for (unsigned b = first; b <= last; ++b) leadBytes[b] = true;
  }
  return leadBytes;
}

Dword GetLastError() { return ::GetLastError(); }

}  // namespace sys
