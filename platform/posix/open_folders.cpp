#include "platform/posix/open_folders.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace sys {
namespace {

struct OpenFolder {
  std::string_view folder;  // ends in "/"
  int fd;
};

// One per open search: the walk keeps at most its depth plus one open, and
// the innermost one, the most asked for, is at the back.
std::vector<OpenFolder> openFolders;

}  // namespace

void RememberOpenFolder(std::string_view folder, int fd) {
  openFolders.push_back({folder, fd});
}

void ForgetOpenFolder(int fd) {
  for (auto it = openFolders.rbegin(); it != openFolders.rend(); ++it) {
    if (it->fd == fd) {
      openFolders.erase(std::next(it).base());
      return;
    }
  }
}

bool Locate(const std::string& path, Place& place) {
  if (path.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  place = {AT_FDCWD, path.c_str()};
  std::size_t cut = path.rfind('/');
  if (cut == std::string::npos || cut + 1 == path.size()) return true;
  std::string_view folder(path.data(), cut + 1);
  for (auto it = openFolders.rbegin(); it != openFolders.rend(); ++it) {
    if (it->folder == folder) {
      place = {it->fd, path.c_str() + cut + 1};
      return true;
    }
  }
  return true;
}

}  // namespace sys
