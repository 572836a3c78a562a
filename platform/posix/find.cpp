// Folder listings on POSIX. The pattern's last component is matched as
// Windows matches it, where "*.*" takes every name, dotted or not.
//
// A listing costs no call per entry: a folder is opened relative to the
// open search that lists it, read with getdents64 into a small buffer of
// its own, and entries take their attributes from the file type the listing
// gives; the read-only bit of a listed entry is left to GetFileAttributesA,
// as no caller of a listing looks at it. The walk lists each folder twice
// in a row, so the last listing closed is kept: when one read held all of
// it, the next listing of the same folder is served from what was read,
// attributes included; otherwise it reads the folder again from the start.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

struct LinuxDirent {
  ino64_t ino;
  off64_t offset;
  unsigned short length;
  unsigned char type;
  char name[];
};

// Room for about a hundred names: one read for a typical folder, and little
// memory for each level of a deep tree.
constexpr std::size_t kListingBuffer = 4096;
constexpr std::size_t kMaxEntriesPerRead =
    kListingBuffer / (offsetof(LinuxDirent, name) + 2);
constexpr Dword kNotComputed = 0xFFFFFFFF;

struct Search {
  int fd = -1;
  std::string folder;
  std::string mask;
  int reads = 0;        // getdents64 calls that gave entries
  bool whole = false;   // the one read held the whole listing
  bool replay = false;  // serving what an earlier listing read
  std::size_t position = 0;
  std::size_t filled = 0;
  std::size_t index = 0;  // of the entry at position, within this read
  Dword attributes[kMaxEntriesPerRead];
  alignas(LinuxDirent) char buffer[kListingBuffer];
};

// The last listing closed, its folder still open.
Search* kept = nullptr;

void Discard(Search* search) {
  close(search->fd);
  delete search;
}

bool Matches(const std::string& mask, const char* name) {
  return mask == "*.*" || mask == "*" ||
         fnmatch(mask.c_str(), name, FNM_NOESCAPE) == 0;
}

Dword ListedAttributes(int dirFd, const LinuxDirent& entry) {
  struct stat st {};
  switch (entry.type) {
    case DT_DIR: st.st_mode = S_IFDIR | S_IWUSR; break;
    case DT_REG: st.st_mode = S_IFREG | S_IWUSR; break;
    default:  // links, and file systems that do not tell the type
      if (fstatat(dirFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;  // gone meanwhile
  }
  return AttributesOf({dirFd, entry.name}, st, true) & ~kAttributeReadOnly;
}

bool ReadEntry(Search& search, FindData& data) {
  for (;;) {
    if (search.position == search.filled) {
      if (search.replay) return false;
      ssize_t got = getdents64(search.fd, search.buffer, sizeof search.buffer);
      if (got <= 0) {
        search.whole = got == 0 && search.reads == 1;
        return false;
      }
      ++search.reads;
      search.position = 0;
      search.filled = static_cast<std::size_t>(got);
      search.index = 0;
    }
    const auto& entry =
        *reinterpret_cast<const LinuxDirent*>(search.buffer + search.position);
    search.position += entry.length;
    Dword& known = search.attributes[search.index++];
    if (!search.replay) known = kNotComputed;
    if (!Matches(search.mask, entry.name)) continue;
    if (known == kNotComputed) known = ListedAttributes(search.fd, entry);
    data.fileName = entry.name;
    data.fileAttributes = known;
    return true;
  }
}

// A search on folder: the kept one over again, or a new one. The folder
// itself, without its trailing "/", is where Locate looks for the open
// search that lists it.
Search* StartSearch(const std::string& folder) {
  Search* search = kept;
  kept = nullptr;
  if (search && search->folder == folder) {
    search->replay = search->whole;
    search->position = search->replay ? 0 : search->filled;
    search->index = 0;
    if (search->replay || lseek(search->fd, 0, SEEK_SET) == 0) {
      search->reads = 0;
      return search;
    }
  }
  if (search) Discard(search);
  int fd;
  if (folder.empty()) {
    fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else {
    std::string self = folder.substr(0, folder.size() - 1);
    if (self.empty()) self = "/";
    Place place;
    if (!Locate(self, place)) return nullptr;
    fd = openat(place.dirFd, place.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return nullptr;
  search = new Search;
  search->fd = fd;
  search->folder = folder;
  return search;
}

}  // namespace

Handle FindFirstFileA(const std::string& pattern, FindData& data) {
  if (pattern.size() >= PATH_MAX) return kInvalidHandleValue;
  std::size_t cut = pattern.rfind('/') + 1;  // 0 when there is no "/"
  Search* search = StartSearch(pattern.substr(0, cut));
  if (!search) return kInvalidHandleValue;
  search->mask = pattern.substr(cut);
  RememberOpenFolder(search->folder, search->fd);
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
  ForgetOpenFolder(search->fd);
  if (kept) Discard(kept);
  kept = search;
  return true;
}

}  // namespace sys
