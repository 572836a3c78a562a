// The folders of the searches now open, kept so that calls on their entries
// can be made relative to them: the kernel then resolves one name, not the
// whole path again, which would make a deep tree cost the square of its
// depth.
#pragma once

#include <string>
#include <string_view>

namespace sys {

// Where a path is reached: a name relative to an open folder, or the whole
// path from the current folder (dirFd AT_FDCWD).
struct Place {
  int dirFd;
  const char* name;
};

// folder must stay as it is until ForgetOpenFolder(fd).
void RememberOpenFolder(std::string_view folder, int fd);
void ForgetOpenFolder(int fd);

// path must outlive the result. Fails with ENAMETOOLONG where the system
// would refuse the whole path, so the walk keeps the platform's limit.
bool Locate(const std::string& path, Place& place);

}  // namespace sys
