// Windows attributes served from POSIX metadata: read-only is a clear owner
// write bit; hidden is a leading "." or the hidden bit that Samba and Wine
// keep in user.DOSATTRIB, where system lives too; a symbolic link is a
// reparse point and is never followed.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdlib>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

bool NameIsHidden(const std::string& path) {
  std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return false;
  std::size_t start = path.rfind('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  return path[start] == '.';
}

// Samba and Wine store the attribute word as hex text, "0x22".
Dword DosAttributes(const std::string& path) {
  char text[32];
  ssize_t length =
      lgetxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
  if (length < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
    return 0;
  text[length] = '\0';
  return static_cast<Dword>(std::strtoul(text + 2, nullptr, 16));
}

}  // namespace

Dword AttributesOf(const std::string& path, const struct stat& st) {
  Dword attributes = 0;
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    attributes = kAttributeReparsePoint;
    if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
      attributes |= kAttributeDirectory;
  } else {
    if (!(st.st_mode & S_IWUSR)) attributes |= kAttributeReadOnly;
    if (S_ISDIR(st.st_mode)) attributes |= kAttributeDirectory;
  }
  if (NameIsHidden(path)) attributes |= kAttributeHidden;
  attributes |= DosAttributes(path) & (kAttributeHidden | kAttributeSystem);
  return attributes;
}

Dword GetFileAttributesA(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return kInvalidFileAttributes;
  return AttributesOf(path, st);
}

// Only read-only can be set here; hidden and system stay as they are, and so
// do the group and other write bits.
bool SetFileAttributesA(const std::string& path, Dword attributes) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return true;  // a link has no mode of its own
  mode_t mode = st.st_mode & 07777;
  mode_t wanted =
      (attributes & kAttributeReadOnly) ? mode & ~S_IWUSR : mode | S_IWUSR;
  if (wanted == mode) return true;  // no write, so no change of ctime
  return chmod(path.c_str(), wanted) == 0;
}

}  // namespace sys
