// Starts a Windows program with a command line chosen byte for byte, which
// Wine cannot do from Linux: it quotes each argument it is given.
//
//   tovrila_line PROGRAM
//       Starts PROGRAM with the command line TOVRILA_LINE (the program's name
//       first) in the current folder TOVRILA_FOLDER, both from the
//       environment, with this process's standard handles, and ends with its
//       exit code; 120-123 when it could not be started.
#include <string>

#include "platform/win32/win32_internal.h"

namespace {

bool FromEnvironment(const wchar_t* name, std::wstring& value) {
  value.assign(32768, L'\0');
  DWORD length = ::GetEnvironmentVariableW(name, value.data(),
                                           static_cast<DWORD>(value.size()));
  if (length == 0 || length >= value.size()) return false;
  value.resize(length);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 120;
  std::wstring line, folder;
  if (!FromEnvironment(L"TOVRILA_LINE", line)) return 121;
  if (!FromEnvironment(L"TOVRILA_FOLDER", folder)) return 122;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(argv[1], line.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, folder.c_str(), &startup, &process))
    return 123;
  DWORD code = 123;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
