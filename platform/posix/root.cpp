// The root of the system, told by its device and inode, so that "//",
// "/tmp/.." and a link to it are the root too.
#include <sys/stat.h>

#include "platform/platform.h"

namespace sys {

bool IsSystemRoot(const std::string& path) {
  struct stat target {};
  struct stat root {};
  return stat(path.c_str(), &target) == 0 && stat("/", &root) == 0 &&
         target.st_dev == root.st_dev && target.st_ino == root.st_ino;
}

}  // namespace sys
