// Windows attributes served from POSIX metadata: read-only is a clear owner
// write bit; hidden is a leading "." or the hidden bit that Samba and Wine
// keep in user.DOSATTRIB, where system lives too; a symbolic link is a
// reparse point and is never followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// getxattrat(2), Linux 6.13 on: an extended attribute of a name relative to
// an open folder. Older kernels, and sandboxes that refuse calls they do not
// know (EPERM), go through the folder's /proc link.
constexpr long kGetXattrAt = 464;
struct XattrArgs {
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};
bool noGetXattrAt = false;

ssize_t GetDosAttrib(const Place& place, char* text, std::size_t size) {
  const char* name = "user.DOSATTRIB";
  if (place.dirFd == AT_FDCWD) return lgetxattr(place.name, name, text, size);
  if (!noGetXattrAt) {
    XattrArgs args{reinterpret_cast<std::uintptr_t>(text),
                   static_cast<std::uint32_t>(size), 0};
    long got = syscall(kGetXattrAt, place.dirFd, place.name,
                       AT_SYMLINK_NOFOLLOW, name, &args, sizeof args);
    if (got >= 0 || (errno != ENOSYS && errno != EPERM)) return got;
    noGetXattrAt = true;
  }
  std::string path =
      "/proc/self/fd/" + std::to_string(place.dirFd) + "/" + place.name;
  return lgetxattr(path.c_str(), name, text, size);
}

// Samba and Wine store the attribute word as hex text, "0x22".
Dword DosAttributes(const Place& place) {
  char text[32];
  ssize_t length = GetDosAttrib(place, text, sizeof text - 1);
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

Dword AttributesOf(const Place& place, const struct stat& st, bool listed) {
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
  if (listed && (attributes & kAttributeDirectory) && !IsDotOrDotDot(base))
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
  return AttributesOf(place, st, false);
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
