// Windows attributes served from POSIX metadata: read-only is a clear owner
// write bit; hidden is a leading "." or the hidden bit that Samba and Wine
// keep in user.DOSATTRIB, where system lives too; a symbolic link is a
// reparse point and is never followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Samba and Wine store the attribute word as hex text, "0x22". Read only for
// folders, where hidden and system decide whether the walk enters; nothing
// looks at them on other entries.
Dword DosAttributes(const Place& place) {
  char path[32];
  char text[32];
  ssize_t length;
  if (place.dirFd == AT_FDCWD) {
    length = lgetxattr(place.name, "user.DOSATTRIB", text, sizeof text - 1);
  } else {
    // A folder's own name, relative to the folder that holds it.
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", place.dirFd);
    std::string full = std::string(path) + "/" + place.name;
    length = lgetxattr(full.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
  }
  if (length < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
    return 0;
  text[length] = '\0';
  return static_cast<Dword>(std::strtoul(text + 2, nullptr, 16));
}

// Set right after Get on the same path by every caller; the mode read then
// saves a second lstat.
std::string lastPath;
mode_t lastMode = 0;

}  // namespace

Dword AttributesOf(const Place& place, const struct stat& st) {
  Dword attributes = 0;
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    attributes = kAttributeReparsePoint;
    if (fstatat(place.dirFd, place.name, &target, 0) == 0 &&
        S_ISDIR(target.st_mode))
      attributes |= kAttributeDirectory;
  } else {
    if (!(st.st_mode & S_IWUSR)) attributes |= kAttributeReadOnly;
    if (S_ISDIR(st.st_mode)) attributes |= kAttributeDirectory;
  }
  const char* base = std::strrchr(place.name, '/');
  base = base ? base + 1 : place.name;
  if (base[0] == '.') attributes |= kAttributeHidden;
  if ((attributes & kAttributeDirectory) && !IsDotOrDotDot(base))
    attributes |= DosAttributes(place) & (kAttributeHidden | kAttributeSystem);
  return attributes;
}

Dword GetFileAttributesA(const std::string& path) {
  Place place;
  struct stat st;
  lastPath.clear();
  if (!Locate(path, place) ||
      fstatat(place.dirFd, place.name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return kInvalidFileAttributes;
  lastPath = path;
  lastMode = st.st_mode;
  return AttributesOf(place, st);
}

// Only read-only can be set here; hidden and system stay as they are, and so
// do the group and other write bits.
bool SetFileAttributesA(const std::string& path, Dword attributes) {
  Place place;
  if (!Locate(path, place)) return false;
  mode_t mode = lastMode;
  if (path != lastPath) {
    struct stat st;
    if (fstatat(place.dirFd, place.name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      return false;
    mode = st.st_mode;
  }
  lastPath.clear();
  if (S_ISLNK(mode)) return true;  // a link has no mode of its own
  mode_t old = mode & 07777;
  mode_t wanted =
      (attributes & kAttributeReadOnly) ? old & ~S_IWUSR : old | S_IWUSR;
  if (wanted == old) return true;  // no write, so no change of ctime
  return fchmodat(place.dirFd, place.name, wanted, 0) == 0;
}

}  // namespace sys
