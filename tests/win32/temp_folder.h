#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"

// A fresh folder under the temporary folder, removed with all it holds.
class TempFolder {
 public:
  TempFolder() {
    char base[MAX_PATH + 1];
    DWORD length = ::GetTempPathA(sizeof base, base);
    EXPECT_GT(length, 0u);
    for (unsigned n = ::GetCurrentProcessId();; ++n) {
      path_.assign(base, length);
      path_ += "tovrila-" + std::to_string(n);
      if (::CreateDirectoryA(path_.c_str(), nullptr)) break;
      if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        ADD_FAILURE() << "cannot create " << path_;
        break;
      }
    }
    path_ += '\\';
  }
  ~TempFolder() { Remove(path_); }

  const std::string& path() const { return path_; }

  void MakeFile(const std::string& name) const {
    HANDLE file =
        ::CreateFileA((path_ + name).c_str(), GENERIC_WRITE, 0, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    ::CloseHandle(file);
  }
  void MakeFolder(const std::string& name) const {
    ASSERT_TRUE(::CreateDirectoryA((path_ + name).c_str(), nullptr)) << name;
  }
  void SetAttributes(const std::string& name, DWORD attributes) const {
    ASSERT_TRUE(::SetFileAttributesA((path_ + name).c_str(), attributes))
        << name;
  }
  DWORD Attributes(const std::string& name) const {
    return ::GetFileAttributesA((path_ + name).c_str());
  }

 private:
  static void Remove(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string path = folder + name;
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          Remove(path + '\\');
        else
          ::DeleteFileA(path.c_str());
      } while (::FindNextFileA(search, &found));
      ::FindClose(search);
    }
    ::SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryA(folder.c_str());
  }

  std::string path_;
};

// A held folder, closed at the end of its scope.
struct FolderCloser {
  void operator()(sys::HeldFolder* folder) const { sys::CloseFolder(folder); }
};
using Held = std::unique_ptr<sys::HeldFolder, FolderCloser>;

inline Held Open(const std::string& path) {
  return Held(sys::OpenFolder(path));
}

// Every entry of folder's listing from where it stands, each read checked
// to hand out what it counts.
inline std::vector<sys::ListedEntry> ListAll(sys::HeldFolder& folder,
                                             std::size_t* reads = nullptr) {
  std::vector<sys::ListedEntry> entries;
  sys::ListingPart part;
  while (sys::ReadListing(folder, part)) {
    EXPECT_GT(part.Count, 0u);
    EXPECT_LE(part.Count, part.Entries.size());
    entries.insert(entries.end(), part.Entries.begin(),
                   part.Entries.begin() + part.Count);
    if (reads) ++*reads;
  }
  EXPECT_EQ(sys::GetLastError(), sys::kErrorNoMoreFiles);
  return entries;
}

// The entry listed as name; a default one (and a failure) if there is none.
inline sys::ListedEntry Listed(sys::HeldFolder& folder,
                               const std::string& name) {
  if (!sys::RewindListing(folder)) ADD_FAILURE() << "rewind failed";
  for (const sys::ListedEntry& entry : ListAll(folder))
    if (entry.Name == name) return entry;
  ADD_FAILURE() << name << " not listed";
  return {};
}

// The file ID of path, as the system shows it on a handle.
inline std::uint64_t FileIdOfPath(const std::string& path) {
  HANDLE entry = ::CreateFileA(
      path.c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(::GetFileInformationByHandle(entry, &info)) << path;
  ::CloseHandle(entry);
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
         info.nFileIndexLow;
}

inline std::wstring Widen(const std::string& text) {
  std::u16string wide;
  EXPECT_TRUE(sys::Utf8ToUtf16(text, wide));
  return std::wstring(wide.begin(), wide.end());
}

// What only a Linux process can do to the tree under Wine: links, and
// renames whatever the Windows share modes say.
namespace unix_side {

inline bool Wine() {
  return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"),
                          "wine_get_version") != nullptr;
}

// Starts a program of the machine Wine runs on, which Wine starts like any
// other, but hands back no handle of it to wait for.
inline bool Start(const std::wstring& program, const std::wstring& arguments) {
  std::wstring command = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr,
                        FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  for (HANDLE handle : {process.hThread, process.hProcess})
    if (handle) ::CloseHandle(handle);
  return true;
}

// Whether path comes to be there, or gone, within half a minute.
inline bool Becomes(const std::wstring& path, bool there) {
  for (int i = 0; i < 3000; ++i) {
    if ((::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) ==
        there)
      return true;
    ::Sleep(10);
  }
  return false;
}

using UnixName = char*(CDECL*)(const wchar_t*);

// The Linux path of a Windows one, by Wine's own export.
inline std::wstring Path(const std::wstring& path) {
  // Through void*: a FARPROC is of no function type of its own.
  auto unixName =
      reinterpret_cast<UnixName>(reinterpret_cast<void*>(::GetProcAddress(
          ::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  char* name = unixName ? unixName(path.c_str()) : nullptr;
  if (!name) return L"";
  std::wstring wide(name, name + std::strlen(name));  // ASCII here
  ::HeapFree(::GetProcessHeap(), 0, name);
  return wide;
}

inline std::wstring Quoted(const std::string& windowsPath) {
  return L"\"" + Path(Widen(windowsPath)) + L"\"";
}

// ln -s target link, link a Windows path; true once the link is there.
inline bool Link(const std::string& target, const std::string& link) {
  return Start(L"Z:\\bin\\ln",
               L"-s \"" + Widen(target) + L"\" " + Quoted(link)) &&
         Becomes(Widen(link), true);
}

// mv from to, both Windows paths; true once to is there.
inline bool Move(const std::string& from, const std::string& to) {
  return Start(L"Z:\\bin\\mv", Quoted(from) + L" " + Quoted(to)) &&
         Becomes(Widen(to), true);
}

// rm path (not a folder); true once it is gone.
inline bool RemoveLink(const std::string& link) {
  return Start(L"Z:\\bin\\rm", Quoted(link)) && Becomes(Widen(link), false);
}

}  // namespace unix_side
