// Folder listings, read on the held folder's own handle: each read fills a
// buffer with as many entries as fit, each with its attributes, reparse
// tag, alternate name and file ID, so that an entry needs no query of its
// own before it is cleared or entered.
#include <memory>

#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"

// The query of a folder's listing that takes a mask of the names wanted
// (ntdll's; the toolchain's headers lack it).
extern "C" NTSTATUS NTAPI
NtQueryDirectoryFile(HANDLE folder, HANDLE event, void* apcRoutine,
                     void* apcContext, IO_STATUS_BLOCK* io, void* buffer,
                     ULONG length, FILE_INFORMATION_CLASS what, BOOLEAN single,
                     UNICODE_STRING* mask, BOOLEAN restart);

namespace sys {
namespace {

// One buffer per thread, not per folder, so that memory stays flat however
// many folders a walk holds. Large enough for a hundred entries of long
// names and for the longest name there is.
constexpr DWORD kListingBytes = 64 * 1024;

char* ListingBuffer() {
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer = std::make_unique<char[]>(kListingBytes);
  return buffer.get();
}

void Take(const FILE_ID_BOTH_DIR_INFO& found, ListedEntry& entry) {
  const std::u16string_view name(
      reinterpret_cast<const char16_t*>(found.FileName),
      found.FileNameLength / sizeof(char16_t));
  const std::u16string_view alternate(
      reinterpret_cast<const char16_t*>(found.ShortName),
      found.ShortNameLength / sizeof(char16_t));
  Utf16ToUtf8(name, entry.Name);
  // EaSize holds the tag of a reparse point.
  entry.Attributes = ProgramWord(found.FileAttributes, found.EaSize);
  entry.ReadOnlyKnown = true;
  // Wine's alternate names are made up, and reach nothing where they keep
  // the character refused; OpenListed takes another way there.
  if (!UnderWine() && RefusedAsName(name) && !alternate.empty())
    Utf16ToUtf8(alternate, entry.AlternateName);
  else
    entry.AlternateName.clear();
  // All ones: the volume's IDs do not fit in 64 bits, so none is given.
  const auto id = static_cast<std::uint64_t>(found.FileId.QuadPart);
  entry.Number = id == ~std::uint64_t{0} ? 0 : id;
}

// A root has no "." and ".." on Windows; Wine lists those of the Linux
// folder it maps the drive to, and leaves them out only in FindFirstFileW.
bool IsDotOrDotDot(const FILE_ID_BOTH_DIR_INFO& found) {
  const std::u16string_view name(
      reinterpret_cast<const char16_t*>(found.FileName),
      found.FileNameLength / sizeof(char16_t));
  return name == u"." || name == u"..";
}

constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000F);
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006);

}  // namespace

bool RefusedAsName(std::u16string_view name) {
  for (char16_t c : name)
    if (c < 32 || std::u16string_view(u"\"*/:<>?\\|").find(c) !=
                      std::u16string_view::npos)
      return true;
  return false;
}

bool ReadListing(HeldFolder& folder, ListingPart& part) {
  part.Count = 0;
  char* buffer = ListingBuffer();
  const FILE_INFO_BY_HANDLE_CLASS read =
      folder.Restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
  if (!::GetFileInformationByHandleEx(folder.Handle, read, buffer,
                                      kListingBytes)) {
    // The folder is held, so a first read that finds nothing found it
    // empty (a root has no "." and "..").
    if (folder.Restart && ::GetLastError() == ERROR_FILE_NOT_FOUND)
      ::SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  folder.Restart = false;
  for (std::size_t offset = 0;;) {
    const auto& found =
        *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
    if (!(folder.Root && IsDotOrDotDot(found))) {
      if (part.Count == part.Entries.size()) part.Entries.emplace_back();
      Take(found, part.Entries[part.Count++]);
    }
    if (found.NextEntryOffset == 0) break;
    offset += found.NextEntryOffset;
  }
  // A read of a root that held only "." and "..": on to the next.
  if (part.Count == 0) return ReadListing(folder, part);
  return true;
}

bool RewindListing(HeldFolder& folder) {
  folder.Restart = true;
  return true;
}

namespace {

// The folder opened anew and asked for name alone, which the system finds
// without a look at every entry where it can: listed is whether an entry
// of that name, exactly as listed (the system's match ignores case), meets
// wanted. The same folder, not a name that could lead elsewhere meanwhile;
// and with no file ID, which not every file system opens by.
template <typename Wanted>
bool ListsName(HANDLE folder, std::u16string name, Wanted wanted,
               bool& listed) {
  listed = false;
  HANDLE fresh =
      ::ReOpenFile(folder, FILE_LIST_DIRECTORY | SYNCHRONIZE,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   FILE_FLAG_BACKUP_SEMANTICS);
  if (fresh == INVALID_HANDLE_VALUE) return false;
  // A name of wildcards matches itself among others.
  UNICODE_STRING mask;
  mask.Buffer = Wide(name);
  mask.Length = static_cast<USHORT>(name.size() * sizeof(char16_t));
  mask.MaximumLength = mask.Length;
  char* buffer = ListingBuffer();
  NTSTATUS status = 0;
  for (bool first = true; !listed; first = false) {
    IO_STATUS_BLOCK io;
    status = ::NtQueryDirectoryFile(
        fresh, nullptr, nullptr, nullptr, &io, buffer, kListingBytes,
        FileIdBothDirectoryInformation, FALSE, first ? &mask : nullptr, first);
    if (status < 0) break;
    for (std::size_t offset = 0;;) {
      const auto& at =
          *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
      const std::u16string_view found(
          reinterpret_cast<const char16_t*>(at.FileName),
          at.FileNameLength / sizeof(char16_t));
      if (found == name && wanted(at)) {
        listed = true;
        break;
      }
      if (at.NextEntryOffset == 0) break;
      offset += at.NextEntryOffset;
    }
  }
  CloseKeepingError(fresh);
  if (listed || status == kNoSuchFile || status == kNoMoreFiles) return true;
  ::SetLastError(::RtlNtStatusToDosError(status));
  return false;
}

}  // namespace

bool StillListed(const HeldFolder& folder, const ListedEntry& entry,
                 bool& listed) {
  listed = false;
  std::u16string name;
  if (!ListedNameToUtf16(entry.Name, name)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return ListsName(
      folder.Handle, std::move(name),
      [&](const FILE_ID_BOTH_DIR_INFO& at) {
        return entry.Number == 0 ||
               static_cast<std::uint64_t>(at.FileId.QuadPart) == entry.Number;
      },
      listed);
}

bool ListsAsFolder(HANDLE folder, std::u16string_view name, std::uint64_t file,
                   bool& listed) {
  return ListsName(
      folder, std::u16string(name),
      [&](const FILE_ID_BOTH_DIR_INFO& at) {
        // Wine lists a link to a folder under the folder's ID, with the bit.
        return static_cast<std::uint64_t>(at.FileId.QuadPart) == file &&
               (at.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
               !IsLink(at.FileAttributes, at.EaSize);
      },
      listed);
}

}  // namespace sys
