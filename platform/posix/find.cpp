// Folder listings on POSIX. The pattern's last component is matched as
// Windows matches it, where "*.*" takes every name, dotted or not. A folder
// is opened relative to the open search that lists it, and entries take
// their attributes from the listing's file type where it tells enough, so
// listing costs no call per entry; the read-only bit of a listed entry is
// left to GetFileAttributesA, as no caller of a listing looks at it.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

struct Search {
  DIR* dir;
  std::string mask;
};

bool Matches(const std::string& mask, const char* name) {
  return mask == "*.*" || mask == "*" ||
         fnmatch(mask.c_str(), name, FNM_NOESCAPE) == 0;
}

Dword ListedAttributes(int dirFd, const dirent& entry) {
  Place place{dirFd, entry.d_name};
  struct stat st {};
  switch (entry.d_type) {
    case DT_DIR: st.st_mode = S_IFDIR | S_IWUSR; break;
    case DT_REG: st.st_mode = S_IFREG | S_IWUSR; break;
    default:  // links, and file systems that do not tell the type
      if (fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;  // gone meanwhile
  }
  return AttributesOf(place, st) & ~kAttributeReadOnly;
}

bool ReadEntry(Search& search, FindData& data) {
  while (dirent* entry = readdir(search.dir)) {
    if (!Matches(search.mask, entry->d_name)) continue;
    data.fileName = entry->d_name;
    data.fileAttributes = ListedAttributes(dirfd(search.dir), *entry);
    return true;
  }
  return false;
}

// The folder itself, without its trailing "/", is where Locate looks for
// the open search that lists it.
int OpenFolder(const std::string& folder) {
  if (folder.empty()) return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string self = folder.substr(0, folder.size() - 1);
  if (self.empty()) self = "/";
  Place place;
  if (!Locate(self, place)) return -1;
  return openat(place.dirFd, place.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

Handle FindFirstFileA(const std::string& pattern, FindData& data) {
  if (pattern.size() >= PATH_MAX) return kInvalidHandleValue;
  std::size_t cut = pattern.rfind('/') + 1;  // 0 when there is no "/"
  std::string folder = pattern.substr(0, cut);
  int fd = OpenFolder(folder);
  if (fd < 0) return kInvalidHandleValue;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return kInvalidHandleValue;
  }
  auto* search = new Search{dir, pattern.substr(cut)};
  RememberOpenFolder(folder, fd);
  if (!ReadEntry(*search, data)) {
    FindClose(search);
    return kInvalidHandleValue;
  }
  return search;
}

bool FindNextFileA(Handle handle, FindData& data) {
  return ReadEntry(*static_cast<Search*>(handle), data);
}

bool FindClose(Handle handle) {
  auto* search = static_cast<Search*>(handle);
  ForgetOpenFolder(dirfd(search->dir));
  closedir(search->dir);
  delete search;
  return true;
}

}  // namespace sys
