#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_internal.h"

// A fresh folder under the temporary folder, removed with all it holds.
class TempFolder {
 public:
  TempFolder() {
    char base[MAX_PATH + 1];
    DWORD length = ::GetTempPathA(sizeof base, base);
    EXPECT_GT(length, 0u);
    for (unsigned n = ::GetCurrentProcessId();; ++n) {
      parent_.assign(base, length);
      path_ = parent_ + "tovrila-" + std::to_string(n);
      if (::CreateDirectoryA(path_.c_str(), nullptr)) break;
      if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        ADD_FAILURE() << "cannot create " << path_;
        break;
      }
    }
    path_ += '\\';
  }
  ~TempFolder() {
    // The layer keeps the folder its last search listed held, so that no
    // one can remove it; a search of the parent lets go of it.
    sys::FindData data;
    sys::Handle search = sys::FindFirstFileA(parent_ + "*", data);
    if (search != sys::kInvalidHandleValue) sys::FindClose(search);
    Remove(path_);
  }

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

  std::string parent_;
  std::string path_;
};
