// Folder listings on Linux, read with getdents64. The pattern's last
// component is matched as Windows matches it, where "*.*" takes every name,
// dotted or not.
//
// A listing costs no call per entry: entries take their attributes from
// the file type the listing gives, and a link is a reparse point without a
// look at what it names. The read-only bit of a listed entry is left to
// GetFileAttributesA, as no caller of a listing looks at it.
//
// The walk lists each folder twice in a row: first for its entries, where
// nothing is excluded, then for its subfolders, which it enters unless they
// are hidden or system. So a repeated listing is where a subfolder is
// decided on: it is opened there, without following a link, its hidden and
// system bits are read on that descriptor, and the search that enters it
// lists that same descriptor. What was checked is what is walked, whatever
// is renamed meanwhile. The last listing closed stays open for the repeat,
// served from what it read when one read held all of it.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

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

// Where a listing's entries come from.
enum class Source {
  FirstRead,   // getdents64; the buffer holds its first read, if any yet
  LaterReads,  // getdents64, past the first read
  Replay,      // the buffer, which holds the whole listing
};

struct Search {
  OpenFolder self;
  std::string ownPath;  // self's path where it is not in the chain
  std::string mask;
  Source source = Source::FirstRead;
  bool repeat = false;  // the second listing in a row: subfolders decided on
  std::size_t nextSeen = 0;  // the first of self.seen not yet passed
  std::vector<char> buffer;  // what the last read gave, and no more
  std::size_t position = 0;
};

// One read for most folders, and few reads for big ones; each search keeps
// only the bytes its last read gave.
alignas(LinuxDirent) char readBuffer[32768];

// The last listing closed, its folder still open.
Search* kept = nullptr;

// The walk's open folders lie one inside the other, so their paths are
// prefixes of the innermost one's: they share this one copy of it, and a
// deep walk keeps each path once, not once per level.
std::string chain;

void CloseChild(OpenFolder& folder) {
  if (folder.childFd >= 0) close(folder.childFd);
  folder.childFd = -1;
}

void Discard(Search* search) {
  CloseChild(search->self);
  close(search->self.fd);
  delete search;
}

// Where the path of a new search on folder is kept: in the chain when the
// folders open in it lie within folder, else in a copy of its own.
void KeepPath(Search& search, const std::string& folder) {
  const OpenFolder* inner = InnermostIn(&chain);
  std::size_t shared = inner ? inner->length : 0;
  if (folder.compare(0, shared, chain, 0, shared) == 0 &&
      folder.size() >= shared) {
    chain.replace(shared, std::string::npos, folder, shared);
    search.self.path = &chain;
  } else {
    search.ownPath = folder;
    search.self.path = &search.ownPath;
  }
  search.self.length = folder.size();
}

bool Matches(const Search& search, const char* name) {
  return search.mask == "*.*" || search.mask == "*" ||
         fnmatch(search.mask.c_str(), name, FNM_NOESCAPE) == 0;
}

Dword LinkOrFile(int dirFd, const char* name) {
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (S_ISLNK(st.st_mode)) return kAttributeReparsePoint;
  return S_ISDIR(st.st_mode) ? kAttributeDirectory : 0;
}

// What the first listing showed of the subfolder listed as inode, if it
// did: the next one it saw, unless the folder changed in between.
const OpenFolder::Seen* SeenNext(Search& search, ino_t inode) {
  auto& seen = search.self.seen;
  if (search.nextSeen < seen.size() && seen[search.nextSeen].inode == inode)
    return &seen[search.nextSeen++];
  return nullptr;
}

// A subfolder of a repeated listing, opened as what it is now: a link or a
// file swapped in is not opened, and the descriptor is kept for entering.
// Its mode and owner are what clearing it in the first listing left, where
// no one else may have renamed it since.
Dword DecideOnSubfolder(Search& search, const LinuxDirent& entry) {
  const char* name = entry.name;
  OpenFolder& folder = search.self;
  int fd =
      openat(folder.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR || errno == ELOOP || errno == ENOENT)
      return LinkOrFile(folder.fd, name);
    return kAttributeDirectory;  // entering fails the same way
  }
  struct stat st;
  Dword dos = DosAttributes(fd) & (kAttributeHidden | kAttributeSystem);
  const OpenFolder::Seen* seen = dos ? nullptr : SeenNext(search, entry.ino);
  if (seen) {
    st.st_mode = seen->mode;
    st.st_uid = seen->owner;
  } else if (dos || fstat(fd, &st) != 0) {
    close(fd);  // not entered
    return kAttributeDirectory | dos;
  }
  folder.childFd = fd;
  folder.childName = name;
  folder.childMode = st.st_mode;
  folder.childShared = IsShared(st.st_mode, st.st_uid);
  return kAttributeDirectory;
}

Dword ListedAttributes(Search& search, const LinuxDirent& entry) {
  Dword attributes = 0;
  switch (entry.type) {
    case DT_DIR: attributes = kAttributeDirectory; break;
    case DT_LNK: attributes = kAttributeReparsePoint; break;
    case DT_UNKNOWN:  // file systems that do not tell the type
      attributes = LinkOrFile(search.self.fd, entry.name);
      break;
    default: break;
  }
  search.self.listedName = nullptr;
  if (entry.name[0] == '.') return attributes | kAttributeHidden;
  if (attributes != kAttributeDirectory) return attributes;
  if (search.repeat) return DecideOnSubfolder(search, entry);
  search.self.listedInode = entry.ino;
  search.self.listedName = entry.name;
  return attributes;
}

bool ReadEntry(Search& search, FindData& data) {
  CloseChild(search.self);  // not entered
  for (;;) {
    if (search.position == search.buffer.size()) {
      if (search.source == Source::Replay) {
        errno = ENODATA;
        return false;
      }
      ssize_t got = getdents64(search.self.fd, readBuffer, sizeof readBuffer);
      if (got <= 0) {
        if (got < 0)
          search.source = Source::LaterReads;
        else
          errno = ENODATA;  // the end of the listing
        return false;
      }
      if (!search.buffer.empty()) search.source = Source::LaterReads;
      search.buffer.assign(readBuffer, readBuffer + got);
      if (search.buffer.capacity() > 2 * search.buffer.size() + 4096)
        search.buffer.shrink_to_fit();
      search.position = 0;
    }
    const auto& entry = *reinterpret_cast<const LinuxDirent*>(
        search.buffer.data() + search.position);
    search.position += entry.length;
    if (!Matches(search, entry.name)) continue;
    data.fileName = entry.name;
    data.fileAttributes = ListedAttributes(search, entry);
    return true;
  }
}

// The folder of a new search: the descriptor its parent's listing opened,
// or one opened now, relative to an open folder without following a link.
bool OpenSelf(const std::string& folder, OpenFolder& self) {
  int fd;
  if (folder.empty()) {
    fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else {
    std::string_view path(folder.data(), folder.size() - 1);
    std::size_t cut = path.rfind('/') + 1;  // 0 when there is no "/"
    OpenFolder* parent = cut ? FindOpenFolder(path.substr(0, cut)) : nullptr;
    std::string name(parent ? path.substr(cut) : path);
    // A char, not "/": GCC 12 at -O3 warns falsely of an overlap there.
    if (name.empty()) name = '/';
    if (parent && parent->childFd >= 0 && parent->childName == name) {
      self.fd = parent->childFd;
      self.mode = parent->childMode;
      self.shared = parent->childShared;
      self.parent = parent;
      parent->childFd = -1;
      return true;
    }
    fd = openat(parent ? parent->fd : AT_FDCWD, name.c_str(),
                O_RDONLY | O_DIRECTORY | O_CLOEXEC | (parent ? O_NOFOLLOW : 0));
    // A link inside the tree is no folder of it.
    if (fd < 0 && parent && errno == ELOOP) errno = ENOTDIR;
  }
  struct stat st;
  if (fd < 0) return false;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  self.fd = fd;
  self.mode = st.st_mode;
  self.shared = IsShared(st.st_mode, st.st_uid);
  return true;
}

// A search on folder: the kept one over again, or a new one.
Search* StartSearch(const std::string& folder) {
  Search* search = kept;
  kept = nullptr;
  if (search && FolderOf(search->self) == folder) {
    search->repeat = true;
    search->nextSeen = 0;
    if (search->source != Source::LaterReads) {
      search->source = Source::Replay;
      search->position = 0;
      return search;
    }
    if (lseek(search->self.fd, 0, SEEK_SET) == 0) {
      search->source = Source::FirstRead;
      search->buffer.clear();
      search->position = 0;
      return search;
    }
  }
  if (search) Discard(search);
  search = new Search;
  if (!OpenSelf(folder, search->self)) {
    delete search;
    return nullptr;
  }
  KeepPath(*search, folder);
  return search;
}

}  // namespace

Handle FindFirstFileA(const std::string& pattern, FindData& data) {
  std::size_t cut = pattern.rfind('/') + 1;  // 0 when there is no "/"
  Search* search = StartSearch(pattern.substr(0, cut));
  if (!search) return kInvalidHandleValue;
  search->mask.assign(pattern, cut);
  RememberOpenFolder(&search->self);
  if (!ReadEntry(*search, data)) {
    int code = errno;
    FindClose(search);
    errno = code;
    return kInvalidHandleValue;
  }
  return search;
}

bool FindNextFileA(Handle handle, FindData& data) {
  return ReadEntry(*static_cast<Search*>(handle), data);
}

bool FindClose(Handle handle) {
  auto* search = static_cast<Search*>(handle);
  CloseChild(search->self);
  ForgetOpenFolder(&search->self);
  if (kept) Discard(kept);
  kept = search;
  return true;
}

}  // namespace sys
