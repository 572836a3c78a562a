// Setting the read-only bit again from a list: each listed path taken
// literally, as the \\?\ form reads it (an older list's "name." names
// "name."), and reached a name at a time from its volume's root, relative
// to the folder before, so that a path of any length is reached and no
// link is followed that someone else could have swapped in since the list
// was written.
#include <vector>

#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"

// ntdll's; the toolchain's headers lack them.
extern "C" {
NTSTATUS NTAPI NtQuerySecurityObject(HANDLE object, SECURITY_INFORMATION what,
                                     PSECURITY_DESCRIPTOR descriptor,
                                     ULONG length, PULONG needed);
NTSTATUS NTAPI NtOpenProcessToken(HANDLE process, ACCESS_MASK access,
                                  PHANDLE token);
NTSTATUS NTAPI NtQueryInformationToken(HANDLE token,
                                       TOKEN_INFORMATION_CLASS what,
                                       PVOID information, ULONG length,
                                       PULONG needed);
NTSTATUS NTAPI RtlGetOwnerSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor,
                                             PSID* owner, PBOOLEAN defaulted);
BOOLEAN NTAPI RtlEqualSid(PSID a, PSID b);
}

namespace sys {
namespace {

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG kAsItself =
    FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT;
constexpr ACCESS_MASK kLook = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr std::u16string_view kVerbatim = u"\\\\?\\";
constexpr std::u16string_view kVerbatimUnc = u"\\\\?\\UNC\\";

bool Status(NTSTATUS status) {
  if (status >= 0) return true;
  ::SetLastError(::RtlNtStatusToDosError(status));
  return false;
}

// A token's information of class what, in words so that a SID in it is
// aligned.
bool TokenPart(HANDLE token, TOKEN_INFORMATION_CLASS what,
               std::vector<ULONG>& part) {
  ULONG needed = 0;
  part.assign(64, 0);
  NTSTATUS status = ::NtQueryInformationToken(
      token, what, part.data(), static_cast<ULONG>(part.size() * 4), &needed);
  if (status < 0 && needed > part.size() * 4) {
    part.assign(needed / 4 + 1, 0);
    status = ::NtQueryInformationToken(
        token, what, part.data(), static_cast<ULONG>(part.size() * 4), &needed);
  }
  return Status(status);
}

bool Closed(HANDLE handle, bool result) {
  CloseKeepingError(handle);
  return result;
}

// Whether a link, an entry of folder, can only have been put there by the
// user: the folder is theirs.
bool TrustedLink(HANDLE folder) { return OwnedByUser(folder); }

// The one place where the bit is set: the attributes as they are on the
// handle, with read-only. Wine takes the bit of a folder without a word
// and keeps nothing of it: what did not stick is said as not supported.
bool WriteReadOnly(HANDLE entry, DWORD attributes) {
  FILE_BASIC_INFO change{};  // times of zero stay as they are
  change.FileAttributes =
      (attributes | FILE_ATTRIBUTE_READONLY) &
      ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  if (!::SetFileInformationByHandle(entry, FileBasicInfo, &change,
                                    sizeof change))
    return false;
  FILE_BASIC_INFO now;
  if (!::GetFileInformationByHandleEx(entry, FileBasicInfo, &now, sizeof now))
    return false;
  if (now.FileAttributes & FILE_ATTRIBUTE_READONLY) return true;
  ::SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

Restored Failure() {
  return IsNotFound(::GetLastError()) ? Restored::kGone : Restored::kFailed;
}

// What a handle that writes the attributes asks for; Wine writes them
// through any handle, and opens the Linux file for writing when asked for
// the right, which a read-only file refuses to all but root.
ACCESS_MASK WriteAccess() {
  return UnderWine() ? kLook : kLook | FILE_WRITE_ATTRIBUTES;
}

// A held step of the way: a handle, and under Wine the name it has there.
struct Place {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  std::u16string WineName;
  Place() = default;
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place() {
    if (Handle != INVALID_HANDLE_VALUE) CloseKeepingError(Handle);
  }
};

// Under Wine, which follows a link it is told not to: whether opened is
// name of folder itself, by the name on its handle.
bool ReachedItself(const Place& folder, std::u16string_view name, HANDLE opened,
                   std::u16string& onHandle, bool& itself) {
  itself = true;
  if (!UnderWine()) return true;
  if (!HandleName(opened, onHandle)) return false;
  std::u16string expected = folder.WineName;
  if (!expected.ends_with(u'\\')) expected += u'\\';
  expected += name;
  auto trimmed = [](std::u16string_view text) {
    while (!text.empty() && (text.back() == u'.' || text.back() == u' '))
      text.remove_suffix(1);
    return text;
  };
  itself = trimmed(onHandle) == trimmed(expected);
  return true;
}

// The entry name of folder opened into next as itself, or, where it is a
// link that folder's owner alone could have made, as what it names.
// asFolder: it is on the way to the listed entry, a folder.
Restored Step(const Place& folder, std::u16string_view name, bool asFolder,
              ACCESS_MASK access, Place& next, DWORD& attributes) {
  if (!OpenRelative(folder.Handle, name, access, kShareAll, kAsItself,
                    next.Handle))
    return Failure();
  FILE_ATTRIBUTE_TAG_INFO tag;
  bool itself = true;
  if (!QueryTag(next.Handle, tag) ||
      !ReachedItself(folder, name, next.Handle, next.WineName, itself))
    return Restored::kFailed;
  if (!itself || IsLink(tag.FileAttributes, tag.ReparseTag)) {
    if (!TrustedLink(folder.Handle)) return Restored::kLink;
    if (itself) {  // Wine followed it already
      CloseKeepingError(next.Handle);
      if (!OpenRelativeFollowing(folder.Handle, name, access, kShareAll,
                                 FILE_OPEN_FOR_BACKUP_INTENT, next.Handle)) {
        next.Handle = INVALID_HANDLE_VALUE;
        return Failure();
      }
      if (!QueryTag(next.Handle, tag)) return Restored::kFailed;
    }
  }
  attributes = tag.FileAttributes;
  if (asFolder && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Restored::kGone;  // a file where a folder of the path was
  return Restored::kSet;
}

// The listed path cut into the verbatim form of its root and its names;
// false for a line that is no absolute path.
bool Cut(const std::u16string& line, std::u16string& root,
         std::vector<std::u16string>& names) {
  std::u16string_view rest = line;
  std::size_t shares = 0;  // parts of the root after its prefix
  if (rest.starts_with(kVerbatimUnc)) {
    root = kVerbatimUnc;
    rest.remove_prefix(kVerbatimUnc.size());
    shares = 2;
  } else if (rest.starts_with(kVerbatim)) {
    rest.remove_prefix(kVerbatim.size());
  } else if (rest.starts_with(u"\\\\") && !rest.starts_with(u"\\\\.\\")) {
    root = kVerbatimUnc;
    rest.remove_prefix(2);
    shares = 2;
  }
  if (shares == 0) {
    const char16_t drive = rest.empty() ? 0 : (rest[0] | 0x20);
    if (rest.size() < 3 || drive < u'a' || drive > u'z' || rest[1] != u':' ||
        rest[2] != u'\\')
      return false;
    root = std::u16string(kVerbatim) + std::u16string(rest.substr(0, 3));
    rest.remove_prefix(3);
  } else {
    for (; shares > 0; --shares) {
      const std::size_t end = rest.find(u'\\');
      if (end == 0 || (end == std::u16string_view::npos && shares > 1))
        return false;
      root += rest.substr(0, end);
      root += u'\\';
      rest.remove_prefix(end == std::u16string_view::npos ? rest.size()
                                                          : end + 1);
    }
  }
  // No entry is named "." or "..": they are steps of the path, as Win32
  // reads them.
  while (!rest.empty()) {
    std::size_t end = rest.find(u'\\');
    if (end == std::u16string_view::npos) end = rest.size();
    const std::u16string_view name = rest.substr(0, end);
    if (name == u"..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != u".") {
      names.emplace_back(name);
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return true;
}

}  // namespace

bool OwnedByUser(HANDLE entry) {
  HANDLE readable =
      ::ReOpenFile(entry, READ_CONTROL, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
  if (readable == INVALID_HANDLE_VALUE) return false;
  std::vector<ULONG> descriptor(64);
  ULONG needed = 0;
  NTSTATUS status = ::NtQuerySecurityObject(
      readable, OWNER_SECURITY_INFORMATION, descriptor.data(),
      static_cast<ULONG>(descriptor.size() * 4), &needed);
  if (status < 0 && needed > descriptor.size() * 4) {
    descriptor.assign(needed / 4 + 1, 0);
    status = ::NtQuerySecurityObject(
        readable, OWNER_SECURITY_INFORMATION, descriptor.data(),
        static_cast<ULONG>(descriptor.size() * 4), &needed);
  }
  if (!Closed(readable, Status(status))) return false;
  PSID owner = nullptr;
  BOOLEAN defaulted = FALSE;
  if (!Status(::RtlGetOwnerSecurityDescriptor(descriptor.data(), &owner,
                                              &defaulted)) ||
      !owner)
    return false;
  HANDLE token;
  if (!Status(::NtOpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)))
    return false;
  std::vector<ULONG> user;
  std::vector<ULONG> newOwner;
  const bool known = TokenPart(token, TokenUser, user) &&
                     TokenPart(token, TokenOwner, newOwner);
  CloseKeepingError(token);
  if (!known) return false;
  return ::RtlEqualSid(owner,
                       reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) ||
         ::RtlEqualSid(owner,
                       reinterpret_cast<TOKEN_OWNER*>(newOwner.data())->Owner);
}

bool MayWriteAttributes(HANDLE entry, bool handleWrites) {
  if (!UnderWine()) {
    if (!handleWrites) ::SetLastError(ERROR_ACCESS_DENIED);
    return handleWrites;
  }
  HANDLE writable = ::ReOpenFile(entry, FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                                 kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
  if (writable != INVALID_HANDLE_VALUE) return Closed(writable, true);
  if (OwnedByUser(entry)) return true;
  ::SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

Restored SetReadOnlyOfListed(const std::string& path, bool write) {
  std::u16string line;
  std::u16string rootPath;
  std::vector<std::u16string> names;
  if (!Utf8ToUtf16(path, line) || !Cut(line, rootPath, names))
    return Restored::kNotAbsolute;
  const bool folder = line.ends_with(u'\\') || line.ends_with(u"\\.") ||
                      line.ends_with(u"\\..");
  Place at;
  // The root, listed itself, is the entry to write.
  at.Handle = ::CreateFileW(
      Wide(rootPath), names.empty() ? WriteAccess() : kLook, kShareAll, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (at.Handle == INVALID_HANDLE_VALUE) return Failure();
  if (UnderWine() && !HandleName(at.Handle, at.WineName))
    return Restored::kFailed;
  DWORD attributes = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    Place next;
    const Restored step = Step(at, names[i], !last,
                               last ? WriteAccess() : kLook, next, attributes);
    if (step != Restored::kSet) return step;
    std::swap(at.Handle, next.Handle);
    std::swap(at.WineName, next.WineName);
  }
  FILE_BASIC_INFO info;
  if (!::GetFileInformationByHandleEx(at.Handle, FileBasicInfo, &info,
                                      sizeof info))
    return Restored::kFailed;
  attributes = info.FileAttributes;
  const bool isFolder = attributes & FILE_ATTRIBUTE_DIRECTORY;
  if (folder && !isFolder) return Restored::kNowFile;
  if (!folder && isFolder) return Restored::kNowFolder;
  if (attributes & FILE_ATTRIBUTE_READONLY) return Restored::kAlreadyReadOnly;
  if (!write)
    return MayWriteAttributes(at.Handle, true) ? Restored::kSet
                                               : Restored::kFailed;
  return WriteReadOnly(at.Handle, attributes) ? Restored::kSet
                                              : Restored::kFailed;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  HANDLE file = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!path.empty()) {
    std::u16string wide;
    if (!SystemPath(path, wide)) {
      ::SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    file = ::CreateFileW(Wide(wide), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
  }
  char buffer[64 * 1024];
  bool read = true;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      read = ::GetLastError() == ERROR_BROKEN_PIPE;  // the writer's end
      break;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  if (!path.empty()) CloseKeepingError(file);
  return read;
}

}  // namespace sys
