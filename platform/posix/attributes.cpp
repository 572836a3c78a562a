// Windows attributes served from Linux metadata: read-only is a clear owner
// write bit; hidden is a leading "." or the hidden bit that Samba and Wine
// keep in user.DOSATTRIB, where system lives too; a symbolic link is a
// reparse point, and no call here follows one below the target. A path
// outside every open folder is one the user named: it is followed to what
// it names, as chmod does.
//
// "." and ".." of an open folder are served from what the layer knows of
// the folders the walk holds open, and changed through their descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

// fchmodat2(2), Linux 6.6 on: the one call that changes a mode by name
// without following a link. Probed once with flags no kernel takes, which
// tells a kernel that has it (EINVAL) from one that has not, or a sandbox
// that refuses it.
constexpr long kFchmodat2 = 452;
int fchmodat2State = 0;  // 0: not probed yet, 1: there, -1: not there

bool HaveFchmodat2() {
  if (fchmodat2State == 0)
    fchmodat2State =
        syscall(kFchmodat2, -1, "", 0, ~0u) != 0 && errno == EINVAL ? 1 : -1;
  return fchmodat2State == 1;
}

Dword FromMode(mode_t mode) {
  if (S_ISLNK(mode)) return kAttributeReparsePoint;
  Dword attributes = S_ISDIR(mode) ? kAttributeDirectory : 0;
  if (!(mode & S_IWUSR)) attributes |= kAttributeReadOnly;
  return attributes;
}

mode_t Wanted(mode_t mode, Dword attributes) {
  mode_t old = mode & 07777;
  return (attributes & kAttributeReadOnly) ? old & ~S_IWUSR : old | S_IWUSR;
}

const char* BaseName(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

// The open folder that "." or ".." at place names, if the layer holds it.
OpenFolder* Served(const Place& place) {
  if (!place.in) return nullptr;
  if (std::strcmp(place.name, ".") == 0) return place.in;
  if (std::strcmp(place.name, "..") == 0 && IsOpen(place.in->parent))
    return place.in->parent;
  return nullptr;
}

// Through the folder's own descriptor, with its mode read again, so that
// nothing another process set meanwhile is undone.
bool SetServed(OpenFolder& folder, Dword attributes) {
  if (Wanted(folder.mode, attributes) == (folder.mode & 07777)) return true;
  struct stat st;
  if (fstat(folder.fd, &st) != 0) return false;
  mode_t wanted = Wanted(st.st_mode, attributes);
  folder.mode = st.st_mode;
  if (wanted == (st.st_mode & 07777)) return true;
  if (fchmod(folder.fd, wanted) != 0) return false;
  folder.mode = (st.st_mode & ~07777) | wanted;
  return true;
}

// Through a descriptor of the entry itself, which a link swapped in cannot
// redirect, and with the mode read on it: where others may rename entries
// of the folder, or fchmodat2 is missing.
bool SetThroughDescriptor(const Place& place, Dword attributes) {
  int fd = openat(place.dirFd, place.name,
                  O_PATH | O_CLOEXEC | (place.in ? O_NOFOLLOW : 0));
  if (fd < 0) return false;
  struct stat st {};
  bool done = fstat(fd, &st) == 0;
  mode_t wanted = Wanted(st.st_mode, attributes);
  if (done && !S_ISLNK(st.st_mode) && wanted != (st.st_mode & 07777)) {
    if (HaveFchmodat2()) {
      done = syscall(kFchmodat2, fd, "", wanted, AT_EMPTY_PATH) == 0;
    } else {
      std::string path = "/proc/self/fd/" + std::to_string(fd);
      done = chmod(path.c_str(), wanted) == 0;
    }
  }
  close(fd);
  return done;
}

// Set right after Get on the same path by every caller; where it was found
// and the mode read then save a second lookup and lstat.
std::string lastPath;
int lastDirFd = -1;
std::size_t lastName = 0;  // offset of the name in the path
OpenFolder* lastIn = nullptr;
mode_t lastMode = 0;
uid_t lastOwner = 0;
ino_t lastInode = 0;

}  // namespace

Dword DosAttributes(int fd) {
  // Samba and Wine store the attribute word as hex text, "0x22"; Samba's
  // own record goes on after a NUL with binary data.
  char text[128];
  std::vector<char> large;
  char* value = text;
  ssize_t length = fgetxattr(fd, "user.DOSATTRIB", text, sizeof text - 1);
  if (length < 0 && errno == ERANGE) {
    ssize_t size = fgetxattr(fd, "user.DOSATTRIB", nullptr, 0);
    if (size <= 0) return 0;
    large.resize(static_cast<std::size_t>(size) + 1);
    value = large.data();
    length = fgetxattr(fd, "user.DOSATTRIB", value, large.size() - 1);
  }
  if (length < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X'))
    return 0;
  value[length] = '\0';
  return static_cast<Dword>(std::strtoul(value + 2, nullptr, 16));
}

Dword GetFileAttributesA(const std::string& path) {
  Place place;
  lastPath.clear();
  Locate(path, place);
  if (OpenFolder* folder = Served(place))
    return FromMode(folder->mode) | kAttributeHidden;
  struct stat st;
  if (fstatat(place.dirFd, place.name, &st, place.in ? AT_SYMLINK_NOFOLLOW : 0))
    return kInvalidFileAttributes;
  lastPath = path;
  lastDirFd = place.dirFd;
  lastName = static_cast<std::size_t>(place.name - path.c_str());
  lastIn = place.in;
  lastMode = st.st_mode;
  lastOwner = st.st_uid;
  lastInode = st.st_ino;
  if (S_ISDIR(st.st_mode)) NoteSeen(place, st.st_ino, st.st_mode, st.st_uid);
  Dword attributes = FromMode(st.st_mode);
  if (BaseName(place.name)[0] == '.') attributes |= kAttributeHidden;
  return attributes;
}

// Only read-only can be set here; hidden and system stay as they are, and so
// do the group and other write bits.
bool SetFileAttributesA(const std::string& path, Dword attributes) {
  Place place;
  mode_t mode = lastMode;
  if (path == lastPath) {
    place = {lastDirFd, path.c_str() + lastName, lastIn};
  } else {
    Locate(path, place);
    if (OpenFolder* folder = Served(place))
      return SetServed(*folder, attributes);
    struct stat st;
    if (fstatat(place.dirFd, place.name, &st,
                place.in ? AT_SYMLINK_NOFOLLOW : 0))
      return false;
    mode = st.st_mode;
  }
  lastPath.clear();
  if (S_ISLNK(mode)) return true;  // a link has no mode of its own
  mode_t wanted = Wanted(mode, attributes);
  if (wanted == (mode & 07777)) return true;  // no write, so no change of ctime
  // By name where no one else can rename the entry meanwhile: the mode
  // read before is then still the entry's own.
  if (place.in && !place.in->shared && HaveFchmodat2()) {
    if (syscall(kFchmodat2, place.dirFd, place.name, wanted,
                AT_SYMLINK_NOFOLLOW) != 0)
      return false;
    if (S_ISDIR(mode))
      NoteSeen(place, lastInode, (mode & ~07777) | wanted, lastOwner);
    return true;
  }
  return SetThroughDescriptor(place, attributes);
}

}  // namespace sys
