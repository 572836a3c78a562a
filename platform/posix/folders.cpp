// Folders held open by descriptor, and their listings, read with
// getdents64. Every folder below the target is opened relative to its
// parent without following a link, so nothing swapped in after a listing
// is entered.
//
// A listing costs no call per entry: entries take their attributes from
// the file type the listing gives, and a link is a reparse point without a
// look at what it names. The read-only bit is left to the entry's clear.
// A folder's own Windows attribute word is read when it is opened, and
// where its file system may keep such words is asked once per device.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

struct LinuxDirent {
  ino64_t Ino;
  off64_t Offset;
  unsigned short Length;
  unsigned char Type;
  char Name[];
};

// One per thread, not per folder, so that a walk's memory does not grow
// with the folders it holds; a read takes a few hundred entries.
constexpr std::size_t kReadBytes = 32 * 1024;
alignas(LinuxDirent) thread_local char readBuffer[kReadBytes];

HeldFolder* Held(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int code = errno;
    close(fd);
    errno = code;
    return nullptr;
  }
  auto* folder = new HeldFolder;
  folder->Fd = fd;
  folder->Mode = st.st_mode;
  folder->Shared = IsShared(st.st_mode, st.st_uid);
  folder->Device = st.st_dev;
  folder->Inode = st.st_ino;
  const WordReach reach{fd};
  folder->Places = WordPlaces(reach, st.st_dev);
  if (folder->Places) {
    const EntryWords words = ReadWords(reach, folder->Places);
    folder->Word = words.Word;
    folder->WordUnknown = words.Unknown;
  }
  return folder;
}

Dword LinkOrFile(int dirFd, const char* name) {
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (S_ISLNK(st.st_mode)) return kAttributeReparsePoint;
  return S_ISDIR(st.st_mode) ? kAttributeDirectory : 0;
}

Dword ListedAttributes(int dirFd, const LinuxDirent& entry) {
  Dword attributes = 0;
  switch (entry.Type) {
    case DT_DIR: attributes = kAttributeDirectory; break;
    case DT_LNK: attributes = kAttributeReparsePoint; break;
    case DT_UNKNOWN:  // file systems that do not tell the type
      attributes = LinkOrFile(dirFd, entry.Name);
      break;
    default: break;
  }
  if (entry.Name[0] == '.') attributes |= kAttributeHidden;
  return attributes;
}

}  // namespace

bool IsShared(mode_t mode, uid_t owner) {
  static const uid_t self = geteuid();
  // The group bits stand for every named user and group of an ACL too.
  return owner != self || (mode & (S_IWGRP | S_IWOTH));
}

// Its ".." is the parent of the descriptor held, which no rename of a path
// can redirect: the look's parent is not needed.
HeldFolder* OpenFolder(const std::string& path, const std::optional<EntryId>&) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return Held(fd);
}

// O_NOFOLLOW is what refuses a link, whatever the listing said of the
// entry before it could be swapped.
HeldFolder* OpenSubfolder(HeldFolder& parent, const ListedEntry& entry,
                          Dword& attributes) {
  int fd = openat(parent.Fd, entry.Name.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) errno = ENOTDIR;  // a link took its name
    return nullptr;
  }
  HeldFolder* folder = Held(fd);
  if (!folder) return nullptr;
  attributes =
      folder->Word & (kAttributeHidden | kAttributeSystem | kAttributeReadOnly);
  if (!(folder->Mode & S_IWUSR)) attributes |= kAttributeReadOnly;
  return folder;
}

HeldFolder* OpenParent(HeldFolder& folder, const EntryId& expected) {
  int fd = openat(folder.Fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  HeldFolder* parent = Held(fd);
  if (parent && !(IdOf(*parent) == expected)) {
    CloseFolder(parent);
    errno = static_cast<int>(kErrorFolderMoved);  // now in another folder
    return nullptr;
  }
  return parent;
}

EntryId IdOf(const HeldFolder& folder) {
  return {static_cast<std::uint64_t>(folder.Device),
          static_cast<std::uint64_t>(folder.Inode)};
}

void CloseFolder(HeldFolder* folder) {
  if (!folder) return;
  close(folder->Fd);
  delete folder;
}

bool ReadListing(HeldFolder& folder, ListingPart& part) {
  ssize_t got = getdents64(folder.Fd, readBuffer, kReadBytes);
  if (got <= 0) {
    if (got == 0) errno = ENODATA;  // the listing's end
    return false;
  }
  part.Count = 0;
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    const auto& entry = *reinterpret_cast<const LinuxDirent*>(readBuffer + at);
    at += entry.Length;
    if (part.Count == part.Entries.size()) part.Entries.emplace_back();
    ListedEntry& listed = part.Entries[part.Count++];
    listed.Name.assign(entry.Name);
    listed.Attributes = ListedAttributes(folder.Fd, entry);
    listed.Number = entry.Ino;
  }
  return true;
}

bool RewindListing(HeldFolder& folder) {
  return lseek(folder.Fd, 0, SEEK_SET) == 0;
}

std::size_t FoldersToHold() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 1024;
  // What is open already, found by the lowest descriptors free; a few are
  // left for the calls that open an entry for a moment, per thread.
  std::size_t open = 0;
  for (int fd = 0; fd < 64 && static_cast<rlim_t>(fd) < limit.rlim_cur; ++fd)
    if (fcntl(fd, F_GETFD) != -1) ++open;
  std::size_t free = limit.rlim_cur > open ? limit.rlim_cur - open : 0;
  std::size_t spare = std::min<std::size_t>(free / 4, 32);
  return std::max<std::size_t>(free - spare, 2);
}

unsigned WalkThreads() {
  // A thread waiting on the disk leaves its processor to another: with
  // cold caches, a few processors walk faster with more reads in flight,
  // and a warm walk loses nothing by them.
  constexpr int kLeast = 16;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return kLeast;
  return static_cast<unsigned>(std::max(CPU_COUNT(&set), kLeast));
}

}  // namespace sys
