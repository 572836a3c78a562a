// A second Windows process for the tests.
//
//   tovrila_rename FROM TO
//       Renames FROM to TO, as another user's program would while a walk is
//       busy, and says whether the system let it ("moved") or not ("refused"
//       and the error code).
//   tovrila_rename /names FOLDER
//       Lists FOLDER: a line "long name<TAB>alternate name" per entry, in
//       UTF-8, for names that only the system knows how it shortens.
//   tovrila_rename /identify LIST
//       Reads LIST, a list of changes in UTF-8 with CR LF line ends, and
//       opens each path in it as any Win32 program would (CreateFileW),
//       reaching what Win32 makes of the path: a line with the file ID of
//       what it opened, or "failed" and the error code, for each.
//   tovrila_rename /console [/shared]
//       Ends with 0 when sys::ConsoleIsOwnAlone() holds in this process,
//       else with 1. With /shared it answers for a copy of itself started in
//       its own console first, which is then shared by the two.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win32/win32_internal.h"

namespace {

std::string Utf8(const wchar_t* text) {
  int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(size > 0 ? size : 1, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr,
                        nullptr);
  utf8.resize(utf8.size() - 1);
  return utf8;
}

int Names(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    std::printf("refused %lu\n", ::GetLastError());
    return 1;
  }
  do
    std::printf("%s\t%s\n", Utf8(found.cFileName).c_str(),
                Utf8(found.cAlternateFileName).c_str());
  while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return 0;
}

std::wstring Wide(const std::string& utf8) {
  int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                   static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(size, L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), size);
  return wide;
}

int Identify(const wchar_t* list) {
  std::ifstream file(list, std::ios::binary);
  if (!file) return 2;
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string text = bytes.str();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::wstring path = Wide(text.substr(at, end - at));
    at = end + 2;
    HANDLE entry = ::CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (entry == INVALID_HANDLE_VALUE ||
        !::GetFileInformationByHandle(entry, &info)) {
      std::printf("failed %lu\n", ::GetLastError());
    } else {
      std::printf("%llu\n",
                  (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) |
                      info.nFileIndexLow);
    }
    if (entry != INVALID_HANDLE_VALUE) ::CloseHandle(entry);
  }
  return 0;
}

int Console(bool shared) {
  if (!shared) return sys::ConsoleIsOwnAlone() ? 0 : 1;
  wchar_t self[MAX_PATH];
  if (!::GetModuleFileNameW(nullptr, self, MAX_PATH)) return 2;
  std::wstring command = L"\"" + std::wstring(self) + L"\" /console";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
    return 2;
  DWORD code = 2;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring first = argc > 1 ? argv[1] : L"";
  if (argc == 3 && first == L"/names") return Names(argv[2]);
  if (argc == 3 && first == L"/identify") return Identify(argv[2]);
  if (first == L"/console" &&
      (argc == 2 || (argc == 3 && std::wstring(argv[2]) == L"/shared")))
    return Console(argc == 3);
  if (argc != 3) {
    std::fputs(
        "usage: tovrila_rename FROM TO | /names FOLDER | /identify LIST | "
        "/console [/shared]\n",
        stderr);
    return 2;
  }
  if (::MoveFileExW(argv[1], argv[2], 0)) {
    std::puts("moved");
    return 0;
  }
  std::printf("refused %lu\n", ::GetLastError());
  return 1;
}
