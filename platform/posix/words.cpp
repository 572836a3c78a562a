// The Windows attribute word that some Linux file systems keep beside the
// mode: user.DOSATTRIB, which Samba and Wine write on any file system with
// user extended attributes, and system.ntfs_attrib, which ntfs-3g serves
// from the NTFS record itself. Windows clients of a Samba share and Windows
// itself on an NTFS disk take read-only from there, not from the mode.
//
// A word is only ever changed in place, one bit, and on the entry's own
// descriptor: its other bits and the rest of Samba's record stay as they
// were, and a word that is not there is never made.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

constexpr const char* kSambaName = "user.DOSATTRIB";
constexpr const char* kNtfs3gName = "system.ntfs_attrib";
constexpr long kFuseMagic = 0x65735546;

// getxattrat(2), Linux 6.13 on: an attribute by name relative to a folder
// without following a link, in one call. Probed as fchmodat2 is: a kernel
// that has it refuses a size of 0 with EINVAL.
constexpr long kGetxattrat = 464;

struct XattrArgs {
  std::uint64_t Value;
  std::uint32_t Size;
  std::uint32_t Flags;
};

bool HaveGetxattrat() {
  static const bool there = [] {
    return syscall(kGetxattrat, -1, "", 0, kSambaName, nullptr, 0) != 0 &&
           errno == EINVAL;
  }();
  return there;
}

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

ssize_t Get(const WordReach& reach, const char* attribute, char* buffer,
            std::size_t size) {
  if (reach.Name) {
    if (HaveGetxattrat()) {
      XattrArgs args{reinterpret_cast<std::uintptr_t>(buffer),
                     static_cast<std::uint32_t>(size), 0};
      return syscall(kGetxattrat, reach.Fd, reach.Name, AT_SYMLINK_NOFOLLOW,
                     attribute, &args, sizeof args);
    }
    // The folder's link in /proc is its descriptor; the name's last part
    // is not followed.
    std::string path = FdPath(reach.Fd) + '/' + reach.Name;
    return lgetxattr(path.c_str(), attribute, buffer, size);
  }
  // An O_PATH descriptor takes no attribute call; its link in /proc leads
  // to the very entry it holds, never further.
  if (reach.PathOnly)
    return getxattr(FdPath(reach.Fd).c_str(), attribute, buffer, size);
  return fgetxattr(reach.Fd, attribute, buffer, size);
}

int Set(const WordReach& reach, const char* attribute, const std::string& value,
        int flags) {
  if (reach.PathOnly)
    return setxattr(FdPath(reach.Fd).c_str(), attribute, value.data(),
                    value.size(), flags);
  return fsetxattr(reach.Fd, attribute, value.data(), value.size(), flags);
}

// The value, or none where the entry has none or it cannot be read; errno
// then tells which.
std::optional<std::string> Value(const WordReach& reach,
                                 const char* attribute) {
  // Allocates nothing where there is none, as on most entries.
  char small[128];
  ssize_t got = Get(reach, attribute, small, sizeof small);
  if (got >= 0) return std::string(small, static_cast<std::size_t>(got));
  std::string value;
  for (int tries = 0; tries < 4 && errno == ERANGE; ++tries) {
    got = Get(reach, attribute, nullptr, 0);
    if (got < 0) break;
    value.resize(static_cast<std::size_t>(got) + 1);
    got = Get(reach, attribute, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
  }
  return std::nullopt;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0x" and one to eight hex digits, as Samba and Wine write the word.
std::optional<Dword> HexWord(std::string_view text) {
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' ||
      (text[1] != 'x' && text[1] != 'X'))
    return std::nullopt;
  Dword word = 0;
  for (char c : text.substr(2)) {
    int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    word = word << 4 | static_cast<Dword>(digit);
  }
  return word;
}

Dword Little32(std::string_view bytes, std::size_t at) {
  Dword word = 0;
  for (int i = 3; i >= 0; --i)
    word = word << 8 | static_cast<unsigned char>(bytes[at + i]);
  return word;
}

unsigned Little16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) |
         static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// Where the word stands in a user.DOSATTRIB value.
struct RecordLayout {
  std::size_t TextLength = 0;         // the hex text at the start; 0: none
  std::optional<std::size_t> WordAt;  // the binary word, where it is valid
};

// The hex text alone, or Samba's NDR record: that text (empty in Samba 4's
// own) ended by a NUL and padded to 2, the version, the union's level (the
// version again), padding to 4, and the version's fields, little-endian.
std::optional<RecordLayout> Layout(std::string_view value) {
  const std::size_t nul = value.find('\0');
  const std::string_view text = value.substr(0, nul);
  RecordLayout layout;
  if (!text.empty()) {
    if (!HexWord(text)) return std::nullopt;
    layout.TextLength = text.size();
  }
  if (nul == std::string_view::npos || nul + 1 == value.size()) {
    if (text.empty()) return std::nullopt;
    return layout;
  }
  std::size_t at = (nul + 2) & ~std::size_t{1};
  if (value.size() < at + 4) return std::nullopt;
  const unsigned version = Little16(value, at);
  if (Little16(value, at + 2) != version) return std::nullopt;
  at = (at + 4 + 3) & ~std::size_t{3};
  // The word's place in each version's fields, their size, and whether the
  // fields begin with flags that say which of them are valid.
  std::size_t wordAt = 4, size = 0;
  bool validFlags = true;
  switch (version) {
    case 1:
      wordAt = 0, size = 40, validFlags = false;
      break;  // +ea, sizes, times
    case 2:
      size = 52, validFlags = false;
      break;                   // flags first; a name ends it
    case 3: size = 44; break;  // valid flags, word, ea size, sizes, two times
    case 4: size = 24; break;  // valid flags, word, two times
    case 5: size = 16; break;  // valid flags, word, create time
    default: return std::nullopt;
  }
  if (version == 2 ? value.size() < at + size : value.size() != at + size)
    return std::nullopt;
  constexpr Dword kWordValid = 0x1;
  if (!validFlags || (Little32(value, at) & kWordValid))
    layout.WordAt = at + wordAt;
  return layout;
}

char WithLowBit(char digit, bool set) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  const int value = HexDigit(digit);
  const int changed = set ? value | 1 : value & ~1;
  return (digit >= 'A' && digit <= 'F') ? kUpper[changed] : kLower[changed];
}

std::mutex placesLock;
struct KnownPlaces {
  dev_t Device;
  unsigned Places;
};
std::array<KnownPlaces, 16> knownPlaces;
std::size_t knownCount = 0;

}  // namespace

std::optional<Dword> DosRecordWord(std::string_view value) {
  const std::optional<RecordLayout> layout = Layout(value);
  if (!layout) return std::nullopt;
  if (layout->WordAt) return Little32(value, *layout->WordAt);
  if (layout->TextLength) return HexWord(value.substr(0, layout->TextLength));
  return 0;  // a record whose word is marked not valid says nothing
}

bool SetDosRecordReadOnly(std::string& value, bool readOnly) {
  const std::optional<RecordLayout> layout = Layout(value);
  if (!layout) return false;
  // Bit 0 is the last hex digit's lowest: the text keeps its length.
  if (layout->TextLength) {
    char& last = value[layout->TextLength - 1];
    last = WithLowBit(last, readOnly);
  }
  if (layout->WordAt) {
    char& low = value[*layout->WordAt];
    low = static_cast<char>(readOnly ? low | 1 : low & ~1);
  }
  return true;
}

unsigned WordPlaces(const WordReach& reach, dev_t device) {
  {
    std::lock_guard<std::mutex> hold(placesLock);
    for (std::size_t i = 0; i < knownCount; ++i)
      if (knownPlaces[i].Device == device) return knownPlaces[i].Places;
  }
  // A file system without user extended attributes says so for any name;
  // only ntfs-3g, a FUSE file system, serves system.ntfs_attrib.
  unsigned places = 0;
  bool certain = true;
  char probe[4];
  if (Get(reach, kSambaName, probe, sizeof probe) < 0) {
    if (errno != ENOTSUP) places |= kWordInSamba;
    if (errno == EACCES) certain = false;
  } else {
    places |= kWordInSamba;
  }
  struct statfs fs;
  if (fstatfs(reach.Fd, &fs) != 0) {
    places |= kWordInNtfs3g;
    certain = false;
  } else if (fs.f_type == kFuseMagic) {
    const ssize_t got = Get(reach, kNtfs3gName, probe, sizeof probe);
    if (got >= 0 || errno == ERANGE)
      places |= kWordInNtfs3g;
    else if (errno != ENODATA && errno != ENOTSUP)
      certain = false;
  }
  if (certain) {
    std::lock_guard<std::mutex> hold(placesLock);
    if (knownCount < knownPlaces.size())
      knownPlaces[knownCount++] = {device, places};
  }
  return places;
}

EntryWords ReadWords(const WordReach& reach, unsigned places) {
  EntryWords words;
  if (places & kWordInSamba) {
    if (std::optional<std::string> value = Value(reach, kSambaName)) {
      words.Samba = std::move(*value);
      words.Present |= kWordInSamba;
      if (std::optional<Dword> word = DosRecordWord(words.Samba))
        words.Word |= *word;
      else
        words.Unknown = true;
    }
  }
  if (places & kWordInNtfs3g) {
    std::optional<std::string> value = Value(reach, kNtfs3gName);
    if (value && value->size() == sizeof(std::uint32_t)) {
      std::memcpy(&words.Ntfs3g, value->data(), sizeof words.Ntfs3g);
      words.Present |= kWordInNtfs3g;
      words.Word |= words.Ntfs3g;
    } else if (value) {
      words.Unknown = true;
    }
  }
  return words;
}

bool SetWordsReadOnly(const WordReach& reach, unsigned places, bool readOnly,
                      unsigned& changed) {
  changed = 0;
  const EntryWords words = ReadWords(reach, places);
  if (words.Unknown) {
    errno = static_cast<int>(kErrorUnknownRecord);
    return false;
  }
  if (words.Present & kWordInSamba) {
    std::string value = words.Samba;
    SetDosRecordReadOnly(value, readOnly);
    if (value != words.Samba) {
      // Replace only: a record removed meanwhile is not made again.
      if (Set(reach, kSambaName, value, XATTR_REPLACE) != 0) return false;
      changed |= kWordInSamba;
    }
  }
  if (words.Present & kWordInNtfs3g) {
    const std::uint32_t word = readOnly ? words.Ntfs3g | kAttributeReadOnly
                                        : words.Ntfs3g & ~kAttributeReadOnly;
    if (word != words.Ntfs3g) {
      std::string value(sizeof word, '\0');
      std::memcpy(value.data(), &word, sizeof word);
      if (Set(reach, kNtfs3gName, value, 0) != 0) return false;
      changed |= kWordInNtfs3g;
    }
  }
  return true;
}

}  // namespace sys
