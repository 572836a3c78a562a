// Setting the read-only bit again from a list: each listed path reached a
// name at a time from "/", relative to the folder before, so that a path of
// any length is reached and no link is followed that someone else could
// have swapped in since the list was written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

// Closes fd on every way out, leaving errno as it was.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : Fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(-1); }
  void Reset(int fd) {
    if (Fd >= 0) {
      const int code = errno;
      close(Fd);
      errno = code;
    }
    Fd = fd;
  }
  int Get() const { return Fd; }
  int Release() {
    const int fd = Fd;
    Fd = -1;
    return fd;
  }

 private:
  int Fd;
};

bool RootOrSelf(uid_t user) { return user == 0 || user == geteuid(); }

// Whether the link of st, an entry of folder, can only have been put there
// by this user or root: no one else can rename the folder's entries (its
// owner is one of them and no group or other may write it), or the folder
// is sticky and both it and the link are theirs.
bool TrustedLink(int folder, const struct stat& link) {
  struct stat st;
  if (fstat(folder, &st) != 0 || !RootOrSelf(st.st_uid)) return false;
  if (!(st.st_mode & (S_IWGRP | S_IWOTH))) return true;
  return (st.st_mode & S_ISVTX) && RootOrSelf(link.st_uid);
}

// The one place where the bit is set: the owner write bit cleared on the
// entry's own descriptor, every other bit as it is.
bool WriteReadOnly(int fd, const struct stat& st) {
  return ChangeModeOf(fd, (st.st_mode & 07777) & ~S_IWUSR);
}

Restored Failure() {
  return IsNotFound(static_cast<Dword>(errno)) ? Restored::kGone
                                               : Restored::kFailed;
}

// The entry name of folder, opened as itself; a link only where it is
// trusted, then as what it leads to. asFolder: it is on the way to the
// listed entry, a folder. st gets what was opened.
Restored Step(int folder, const std::string& name, bool asFolder,
              Descriptor& opened, struct stat& st) {
  const int kind = asFolder ? O_DIRECTORY : 0;
  opened.Reset(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (opened.Get() < 0) return Failure();
  if (fstat(opened.Get(), &st) != 0) return Restored::kFailed;
  if (S_ISLNK(st.st_mode)) {
    if (!TrustedLink(folder, st)) return Restored::kLink;
    opened.Reset(openat(folder, name.c_str(), O_PATH | kind | O_CLOEXEC));
    if (opened.Get() < 0) return errno == ENOTDIR ? Restored::kGone : Failure();
    if (fstat(opened.Get(), &st) != 0) return Restored::kFailed;
  }
  // A file where a folder of the path was: the entry below it is gone.
  if (asFolder && !S_ISDIR(st.st_mode)) return Restored::kGone;
  return Restored::kSet;
}

}  // namespace

Restored SetReadOnlyOfListed(const std::string& path, bool write) {
  if (path.empty() || path[0] != '/') return Restored::kNotAbsolute;
  std::vector<std::string> names;
  for (std::size_t at = 0; at < path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) names.emplace_back(path, at, end - at);
    at = end + 1;
  }
  const bool folder =
      path.back() == '/' ||
      (!names.empty() && (names.back() == "." || names.back() == ".."));
  Descriptor at(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (at.Get() < 0) return Restored::kFailed;
  struct stat st;
  if (fstat(at.Get(), &st) != 0) return Restored::kFailed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Descriptor next;
    const bool last = i + 1 == names.size();
    const Restored step = Step(at.Get(), names[i], !last, next, st);
    if (step != Restored::kSet) return step;
    at.Reset(next.Release());
  }
  if (folder && !S_ISDIR(st.st_mode)) return Restored::kNowFile;
  if (!folder && S_ISDIR(st.st_mode)) return Restored::kNowFolder;
  // Where the file system keeps a Windows attribute word for the entry, the
  // bit goes back there alone, where Windows and a share's clients look
  // for it; elsewhere into the mode.
  const WordReach reach{at.Get(), nullptr, true};
  const unsigned places = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)
                              ? WordPlaces(reach, st.st_dev)
                              : 0;
  const EntryWords words = places ? ReadWords(reach, places) : EntryWords{};
  if (words.Unknown) {
    errno = static_cast<int>(kErrorUnknownRecord);
    return Restored::kFailed;
  }
  if (words.Present) {
    if (words.ReadOnly()) return Restored::kAlreadyReadOnly;
    if (!write) {
      const Dword refused = ModeChangeRefused(at.Get(), "", AT_EMPTY_PATH, st);
      errno = static_cast<int>(refused);
      return refused ? Restored::kFailed : Restored::kSet;
    }
    unsigned changed = 0;
    return SetWordsReadOnly(reach, words.Present, true, changed)
               ? Restored::kSet
               : Restored::kFailed;
  }
  if (!(st.st_mode & S_IWUSR)) return Restored::kAlreadyReadOnly;
  if (!write) {
    const Dword refused = ModeChangeRefused(at.Get(), "", AT_EMPTY_PATH, st);
    errno = static_cast<int>(refused);
    return refused ? Restored::kFailed : Restored::kSet;
  }
  return WriteReadOnly(at.Get(), st) ? Restored::kSet : Restored::kFailed;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  Descriptor own(path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!path.empty() && own.Get() < 0) return false;
  const int fd = path.empty() ? 0 : own.Get();
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace sys
