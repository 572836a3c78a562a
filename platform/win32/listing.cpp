// Folder listings, read on the held folder's own handle: each read fills a
// buffer with as many entries as fit, each with its attributes, reparse
// tag, alternate name and file ID, so that an entry needs no query of its
// own before it is cleared or entered.
#include <memory>

#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"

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

// Characters no Win32 call takes in a name. A listing can hold them all the
// same (Wine shows a Linux name as it is); the entry's alternate 8.3 name
// reaches it then, as long as it still leads to that entry (see
// OpenSubfolder and ClearReadOnlyOf, which compare file IDs).
bool RefusedAsName(std::u16string_view name) {
  for (char16_t c : name)
    if (c < 32 || std::u16string_view(u"\"*/:<>?\\|").find(c) !=
                      std::u16string_view::npos)
      return true;
  return false;
}

void Take(const FILE_ID_BOTH_DIR_INFO& found, ListedEntry& entry) {
  const std::u16string_view name(
      reinterpret_cast<const char16_t*>(found.FileName),
      found.FileNameLength / sizeof(char16_t));
  const std::u16string_view alternate(
      reinterpret_cast<const char16_t*>(found.ShortName),
      found.ShortNameLength / sizeof(char16_t));
  Utf16ToUtf8(name, entry.name);
  // EaSize holds the tag of a reparse point.
  entry.attributes = ProgramWord(found.FileAttributes, found.EaSize);
  entry.readOnlyKnown = true;
  if (RefusedAsName(name) && !alternate.empty())
    Utf16ToUtf8(alternate, entry.alternateName);
  else
    entry.alternateName.clear();
  // All ones: the volume's IDs do not fit in 64 bits, so none is given.
  const auto id = static_cast<std::uint64_t>(found.FileId.QuadPart);
  entry.file = id == ~std::uint64_t{0} ? 0 : id;
}

// A root has no "." and ".." on Windows; Wine lists those of the Linux
// folder it maps the drive to, and leaves them out only in FindFirstFileW.
bool IsDotOrDotDot(const FILE_ID_BOTH_DIR_INFO& found) {
  const std::u16string_view name(
      reinterpret_cast<const char16_t*>(found.FileName),
      found.FileNameLength / sizeof(char16_t));
  return name == u"." || name == u"..";
}

}  // namespace

bool ReadListing(HeldFolder& folder, ListingPart& part) {
  part.count = 0;
  char* buffer = ListingBuffer();
  const FILE_INFO_BY_HANDLE_CLASS read =
      folder.restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
  if (!::GetFileInformationByHandleEx(folder.handle, read, buffer,
                                      kListingBytes)) {
    // The folder is held, so a first read that finds nothing found it
    // empty (a root has no "." and "..").
    if (folder.restart && ::GetLastError() == ERROR_FILE_NOT_FOUND)
      ::SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  folder.restart = false;
  for (std::size_t offset = 0;;) {
    const auto& found =
        *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
    if (!(folder.root && IsDotOrDotDot(found))) {
      if (part.count == part.entries.size()) part.entries.emplace_back();
      Take(found, part.entries[part.count++]);
    }
    if (found.NextEntryOffset == 0) break;
    offset += found.NextEntryOffset;
  }
  // A read of a root that held only "." and "..": on to the next.
  if (part.count == 0) return ReadListing(folder, part);
  return true;
}

bool RewindListing(HeldFolder& folder) {
  folder.restart = true;
  return true;
}

bool SystemName(const ListedEntry& entry, std::u16string& wide) {
  if (entry.alternateName.empty() ? ListedNameToUtf16(entry.name, wide)
                                  : Utf8ToUtf16(entry.alternateName, wide))
    return true;
  ::SetLastError(ERROR_INVALID_NAME);
  return false;
}

}  // namespace sys
