// Windows attributes served from Linux metadata: read-only is a clear owner
// write bit, or the read-only bit of a Windows attribute word that Samba or
// ntfs-3g keeps beside the mode (words.cpp); hidden is a leading "." or the
// hidden bit of such a word, where system lives too; a symbolic link is a
// reparse point, and no call here follows one below the target. A path the
// user named is followed to what it names, as chmod does.
//
// A mode or word is always read right before it is written, and only the
// owner write bit or the word's read-only bit changes, so nothing another
// process set meanwhile is undone.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

// fchmodat2(2), Linux 6.6 on: the one call that changes a mode by name
// without following a link. Probed once with flags no kernel takes, which
// tells a kernel that has it (EINVAL) from one that has not, or a sandbox
// that refuses it.
constexpr long kFchmodat2 = 452;

bool HaveFchmodat2() {
  static const bool there = [] {
    return syscall(kFchmodat2, -1, "", 0, ~0u) != 0 && errno == EINVAL;
  }();
  return there;
}

Dword FromMode(mode_t mode) {
  if (S_ISLNK(mode)) return kAttributeReparsePoint;
  Dword attributes = S_ISDIR(mode) ? kAttributeDirectory : 0;
  if (!(mode & S_IWUSR)) attributes |= kAttributeReadOnly;
  return attributes;
}

mode_t Writable(mode_t mode) { return (mode & 07777) | S_IWUSR; }

// Whether the process may change the mode of files it does not own.
bool MayChangeAnyMode() {
  static const bool may = [] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    return syscall(SYS_capget, &header, data) == 0 &&
           (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32)));
  }();
  return may;
}

Outcome Failed() {
  return IsNotFound(static_cast<Dword>(errno)) ? Outcome::kGone
                                               : Outcome::kFailed;
}

EntryId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino)};
}

// The outcome of a clear that is looked at and not written: kCleared where
// the write would be allowed.
Outcome WouldClear(int fd, const char* name, int flags, const struct stat& st,
                   EntryId* identity) {
  const Dword refused = ModeChangeRefused(fd, name, flags, st);
  if (identity) *identity = IdOf(st);
  if (refused == 0) return Outcome::kCleared;
  errno = static_cast<int>(refused);
  return Outcome::kFailed;
}

// Only regular files and folders carry user extended attributes.
bool MayHaveWords(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

bool SetMode(const WordReach& reach, mode_t mode) {
  if (!reach.PathOnly) return fchmod(reach.Fd, mode) == 0;
  return ChangeModeOf(reach.Fd, mode);
}

// The owner write bit where it is clear, then the read-only bit of the
// words, in that order, since a user who is not root may write no
// attribute of a file they cannot write. Where a word cannot be cleared the
// mode is put back, so that the entry is either cleared or as it was. With
// write false nothing is written: the outcome the write would have.
Outcome ClearOn(const WordReach& reach, const struct stat& st, unsigned places,
                const EntryWords& words, bool write, EntryId* identity) {
  if (words.Unknown) {
    errno = static_cast<int>(kErrorUnknownRecord);
    return Outcome::kFailed;
  }
  const bool modeReadOnly = !(st.st_mode & S_IWUSR);
  if (!modeReadOnly && !words.ReadOnly()) return Outcome::kAlreadyWritable;
  if (!write) return WouldClear(reach.Fd, "", AT_EMPTY_PATH, st, identity);
  if (modeReadOnly && !SetMode(reach, Writable(st.st_mode))) return Failed();
  unsigned changed = 0;
  if (words.ReadOnly() &&
      !SetWordsReadOnly(reach, words.Present & places, false, changed)) {
    int code = errno;
    if (modeReadOnly) SetMode(reach, st.st_mode & 07777);
    errno = code;
    return Failed();
  }
  return modeReadOnly || changed ? Outcome::kCleared
                                 : Outcome::kAlreadyWritable;
}

// Through the entry's own descriptor, which nothing swapped in meanwhile
// can redirect, with the mode and the words read on it. A link is never
// opened as what it names unless the user named it (follow); looked, where
// given, is the identity it must have, and none where it is unknown. in is
// the folder that listed it, whose file system it mostly shares.
Outcome ClearThroughDescriptor(int dirFd, const char* name, bool follow,
                               bool write, EntryId* identity,
                               const std::optional<EntryId>* looked,
                               const HeldFolder* in) {
  int fd = openat(dirFd, name, O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return Failed();
  struct stat st;
  Outcome outcome = Outcome::kCleared;
  if (fstat(fd, &st) != 0) {
    outcome = Failed();
  } else if (looked && *looked != IdOf(st)) {
    outcome = Outcome::kSwapped;
  } else if (S_ISLNK(st.st_mode)) {
    outcome = Outcome::kLink;
  } else {
    const WordReach reach{fd, nullptr, true};
    unsigned places = 0;
    if (MayHaveWords(st.st_mode))
      places = in && in->Device == st.st_dev ? in->Places
                                             : WordPlaces(reach, st.st_dev);
    outcome = ClearOn(reach, st, places,
                      places ? ReadWords(reach, places) : EntryWords{}, write,
                      identity);
  }
  int code = errno;
  close(fd);
  errno = code;
  return outcome;
}

// The folder itself, through its descriptor.
Outcome ClearSelf(HeldFolder& folder, bool write, EntryId* identity) {
  const bool wordReadOnly =
      folder.WordUnknown || (folder.Word & kAttributeReadOnly);
  if ((folder.Mode & S_IWUSR) && !wordReadOnly)
    return Outcome::kAlreadyWritable;
  struct stat st;
  if (fstat(folder.Fd, &st) != 0) return Outcome::kFailed;
  folder.Mode = st.st_mode;
  const WordReach reach{folder.Fd};
  const Outcome outcome =
      ClearOn(reach, st, folder.Places,
              wordReadOnly ? ReadWords(reach, folder.Places) : EntryWords{},
              write, identity);
  if (write && outcome == Outcome::kCleared) {
    folder.Mode = (st.st_mode & ~07777) | Writable(st.st_mode);
    folder.Word &= ~kAttributeReadOnly;
  }
  return outcome == Outcome::kGone ? Outcome::kFailed : outcome;
}

}  // namespace

bool ChangeModeOf(int fd, mode_t mode) {
  if (HaveFchmodat2())
    return syscall(kFchmodat2, fd, "", mode, AT_EMPTY_PATH) == 0;
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  return chmod(path.c_str(), mode) == 0;
}

// What chmod would answer, asked without a write: the owner or a process
// that may change any mode, no immutable or append-only file, and a file
// system mounted for writing.
Dword ModeChangeRefused(int fd, const char* name, int flags,
                        const struct stat& st) {
  if (st.st_uid != geteuid() && !MayChangeAnyMode()) return EPERM;
  struct statx extra;
  if (statx(fd, name, flags | AT_STATX_DONT_SYNC, 0, &extra) == 0 &&
      (extra.stx_attributes & extra.stx_attributes_mask &
       (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)))
    return EPERM;
  struct statvfs mounted;
  if (fstatvfs(fd, &mounted) == 0 && (mounted.f_flag & ST_RDONLY)) return EROFS;
  return 0;
}

// The root is told by its device and inode, so that "//", "/tmp/.." and a
// link to it are the root too.
TargetLook LookAtTarget(const std::string& path) {
  TargetLook look;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    look.Failure = GetLastError();
    return look;
  }
  look.Attributes = FromMode(st.st_mode);
  const char* slash = std::strrchr(path.c_str(), '/');
  if ((slash ? slash + 1 : path.c_str())[0] == '.')
    look.Attributes |= kAttributeHidden;
  look.Id = IdOf(st);
  struct stat root;
  look.SystemRoot = stat("/", &root) == 0 && IdOf(root) == *look.Id;
  return look;
}

Outcome ClearReadOnlyOf(HeldFolder& folder, const ListedEntry& entry,
                        bool write, EntryId* identity) {
  const char* name = entry.Name.c_str();
  if (entry.Name == ".") return ClearSelf(folder, write, identity);
  if (entry.Name == "..")
    return ClearThroughDescriptor(folder.Fd, name, false, write, identity,
                                  nullptr, &folder);
  if (entry.Attributes & kAttributeReparsePoint) return Outcome::kLink;
  struct stat st;
  if (fstatat(folder.Fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Failed();
  if (S_ISLNK(st.st_mode)) return Outcome::kLink;
  // A word is looked at by name first, which costs one call where there is
  // none; one that holds the bit, and an entry of another file system, is
  // cleared on its own descriptor.
  if (folder.Places && MayHaveWords(st.st_mode)) {
    if (st.st_dev != folder.Device)
      return ClearThroughDescriptor(folder.Fd, name, false, write, identity,
                                    nullptr, &folder);
    const EntryWords words = ReadWords({folder.Fd, name}, folder.Places);
    if (words.Unknown || words.ReadOnly())
      return ClearThroughDescriptor(folder.Fd, name, false, write, identity,
                                    nullptr, &folder);
  }
  if (st.st_mode & S_IWUSR) return Outcome::kAlreadyWritable;
  if (!write)
    return WouldClear(folder.Fd, name, AT_SYMLINK_NOFOLLOW, st, identity);
  // By name where no one else can rename the entry meanwhile: the mode
  // just read is then still the entry's own.
  if (!folder.Shared && HaveFchmodat2()) {
    if (syscall(kFchmodat2, folder.Fd, name, Writable(st.st_mode),
                AT_SYMLINK_NOFOLLOW) == 0)
      return Outcome::kCleared;
    // The answer for a link swapped in meanwhile, and on some file systems
    // (FUSE, network mounts) for every file: only its descriptor tells.
    if (errno != EOPNOTSUPP) return Failed();
  }
  return ClearThroughDescriptor(folder.Fd, name, false, true, identity, nullptr,
                                &folder);
}

Outcome ClearReadOnlyOfPath(const std::string& path,
                            const std::optional<EntryId>& looked, bool write,
                            EntryId* identity) {
  return ClearThroughDescriptor(AT_FDCWD, path.c_str(), true, write, identity,
                                &looked, nullptr);
}

}  // namespace sys
