// How the layer opens what a walk reaches: relative to a folder it holds,
// by the name that folder listed, through the NT call that takes a folder
// handle as the root of a name. No path is built, so nothing between the
// held folder and the entry can be swapped, and no Win32 rule maps the name
// onto another (trailing dots and spaces, device names such as CON).
//
// Under Wine this costs what CreateFileW on the whole path costs (about
// 200 microseconds either way, most of it the round trip to the server).
#include <atomic>
#include <vector>

#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kBufferOverflow = static_cast<NTSTATUS>(0x80000005);

// OBJ_DONT_REPARSE: no reparse point on the way to the name is followed
// either. Windows before 10 refuses the flag as an invalid parameter; a name
// of one component relative to a held folder has no way to a reparse point
// but the name itself, which FILE_OPEN_REPARSE_POINT keeps, so it is then
// left out. Wine 8 takes it.
std::atomic<ULONG> dontReparse{OBJ_DONT_REPARSE};

bool Open(HANDLE root, UNICODE_STRING& name, ACCESS_MASK access, ULONG share,
          ULONG options, HANDLE& opened, ULONG caseFlag = 0,
          bool follow = false) {
  for (;;) {
    const ULONG flags =
        follow ? 0 : dontReparse.load(std::memory_order_relaxed);
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &name, flags | caseFlag, root, nullptr);
    IO_STATUS_BLOCK io;
    NTSTATUS status = ::NtCreateFile(
        &opened, access, &object, &io, nullptr, 0, share, FILE_OPEN,
        options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status >= 0) return true;
    if (status == kInvalidParameter && flags != 0) {
      dontReparse.store(0, std::memory_order_relaxed);
      continue;
    }
    opened = INVALID_HANDLE_VALUE;
    ::SetLastError(::RtlNtStatusToDosError(status));
    return false;
  }
}

UNICODE_STRING Counted(std::u16string_view name) {
  UNICODE_STRING text;
  text.Buffer =
      const_cast<PWSTR>(reinterpret_cast<const wchar_t*>(name.data()));
  text.Length = static_cast<USHORT>(name.size() * sizeof(char16_t));
  text.MaximumLength = text.Length;
  return text;
}

}  // namespace

bool OpenRelative(HANDLE root, std::u16string_view name, ACCESS_MASK access,
                  ULONG share, ULONG options, HANDLE& opened) {
  // One name of the held folder: never a path that leads elsewhere.
  if (name.empty() || name.size() > 0x7FFF ||
      name.find(u'\\') != std::u16string_view::npos) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  UNICODE_STRING text = Counted(name);
  // Case-sensitive: the name is the one listed, and no other.
  return Open(root, text, access, share, options, opened);
}

bool OpenRelativeFollowing(HANDLE root, std::u16string_view name,
                           ACCESS_MASK access, ULONG share, ULONG options,
                           HANDLE& opened) {
  if (name.empty() || name.size() > 0x7FFF ||
      name.find(u'\\') != std::u16string_view::npos) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  UNICODE_STRING text = Counted(name);
  return Open(root, text, access, share, options & ~FILE_OPEN_REPARSE_POINT,
              opened, 0, true);
}

// Explorer finds the file in any case, and so does this.
bool HoldsDesktopIni(HANDLE folder) {
  UNICODE_STRING text = Counted(u"desktop.ini");
  HANDLE file;
  if (!Open(folder, text, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            FILE_OPEN_REPARSE_POINT, file, OBJ_CASE_INSENSITIVE))
    return ::GetLastError() == ERROR_ACCESS_DENIED;
  FILE_ATTRIBUTE_TAG_INFO info;
  const bool holds = !QueryTag(file, info) ||
                     !(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  ::CloseHandle(file);
  return holds;
}

bool OpenById(HANDLE root, std::uint64_t file, ACCESS_MASK access, ULONG share,
              ULONG options, HANDLE& opened) {
  UNICODE_STRING id;
  id.Buffer = reinterpret_cast<PWSTR>(&file);
  id.Length = sizeof file;
  id.MaximumLength = sizeof file;
  return Open(root, id, access, share, options | FILE_OPEN_BY_FILE_ID, opened);
}

bool FileIdOf(HANDLE entry, std::uint64_t& file) {
  FILE_INTERNAL_INFORMATION info;
  IO_STATUS_BLOCK io;
  NTSTATUS status = ::NtQueryInformationFile(entry, &io, &info, sizeof info,
                                             FileInternalInformation);
  if (status < 0) {
    ::SetLastError(::RtlNtStatusToDosError(status));
    return false;
  }
  file = static_cast<std::uint64_t>(info.IndexNumber.QuadPart);
  return true;
}

namespace {

// Under Wine: the NT name the system keeps for a handle, "\\??\\Z:\\...",
// asked for in a buffer as large as it takes (Wine's GetFinalPathNameByHandleW
// has room for MAX_PATH characters only), as the \\?\\ path it stands for.
bool WinePath(HANDLE entry, std::u16string& path) {
  std::vector<ULONG_PTR> buffer(1024);
  for (;;) {
    const ULONG size = static_cast<ULONG>(buffer.size() * sizeof(ULONG_PTR));
    ULONG needed = 0;
    const NTSTATUS status = ::NtQueryObject(
        entry, static_cast<OBJECT_INFORMATION_CLASS>(1),  // its name
        buffer.data(), size, &needed);
    if (status >= 0) {
      const auto& name =
          *reinterpret_cast<const UNICODE_STRING*>(buffer.data());
      path.assign(reinterpret_cast<const char16_t*>(name.Buffer),
                  name.Length / sizeof(char16_t));
      // None kept, as when the path led nowhere right after the open: as
      // for a query of a handle's name then, an invalid handle.
      if (!path.starts_with(u"\\??\\")) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
      }
      path[1] = u'\\';
      return true;
    }
    if (needed <= size || buffer.size() > 0x10000) {
      ::SetLastError(::RtlNtStatusToDosError(status));
      return false;
    }
    buffer.resize(needed / sizeof(ULONG_PTR) + 1);
  }
}

}  // namespace

bool FinalPath(HANDLE entry, std::u16string& path) {
  if (UnderWine()) return WinePath(entry, path);
  path.assign(MAX_PATH, u'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        entry, Wide(path), static_cast<DWORD>(path.size()),
        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return false;
    if (length < path.size()) {
      path.resize(length);
      return true;
    }
    path.resize(length);  // the size it needs, its zero included
  }
}

bool HandleName(HANDLE entry, std::u16string& name) {
  // FILE_NAME_INFORMATION: the length in bytes, then the name.
  std::vector<ULONG> buffer(256);
  for (;;) {
    IO_STATUS_BLOCK io;
    const ULONG size = static_cast<ULONG>(buffer.size() * sizeof(ULONG));
    NTSTATUS status = ::NtQueryInformationFile(
        entry, &io, buffer.data(), size,
        static_cast<FILE_INFORMATION_CLASS>(9));  // FileNameInformation
    const ULONG length = buffer[0];
    if (status >= 0 && length <= size - sizeof(ULONG)) {
      const auto* text = reinterpret_cast<const char16_t*>(buffer.data() + 1);
      name.assign(text, length / sizeof(char16_t));
      return true;
    }
    if (status >= 0 || status == kBufferOverflow) {
      buffer.resize(buffer.size() * 2);  // too long for the buffer
      if (buffer.size() > 0x10000) return false;
      continue;
    }
    ::SetLastError(::RtlNtStatusToDosError(status));
    return false;
  }
}

bool ReachedByName(const HeldFolder& folder, HANDLE opened,
                   const ListedEntry& entry, bool& reached) {
  reached = true;
  if (!UnderWine()) return true;
  // A folder opened by ID after a Linux process moved it keeps no name
  // under Wine: a link in it cannot be told from what it names.
  if (folder.WineName.empty()) {
    ::SetLastError(ERROR_CANT_ACCESS_FILE);
    return false;
  }
  std::u16string leaf;
  std::u16string name;
  if (!ListedNameToUtf16(entry.Name, leaf)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (!HandleName(opened, name)) return false;
  const std::u16string_view parent = folder.WineName;
  const std::size_t cut =
      parent.ends_with(u'\\') ? parent.size() : parent.size() + 1;
  // Wine shows a name without its trailing dots and spaces there. A link
  // of such a name that leads to its namesake without them reaches an
  // entry of the same folder, which the walk reaches itself anyway.
  auto trimmed = [](std::u16string_view text) {
    while (!text.empty() && (text.back() == u'.' || text.back() == u' '))
      text.remove_suffix(1);
    return text;
  };
  reached = name.size() > cut && name.starts_with(parent) &&
            (cut == parent.size() || name[parent.size()] == u'\\') &&
            trimmed(std::u16string_view(name).substr(cut)) == trimmed(leaf);
  if (reached || name != u"\\") return true;
  // Wine names a handle after the deepest drive root on its path, so a
  // folder that a drive letter maps onto shows that root, and no name below
  // its parent. It is the entry where folder lists the name as a folder of
  // the ID opened, and no link; a link to it is listed as a link.
  std::uint64_t id = 0;
  return FileIdOf(opened, id) &&
         ListsAsFolder(folder.Handle, leaf, id, reached);
}

namespace {

constexpr ULONG kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Under Wine: the held folder opened anew by the path it had when it was
// held, the path Wine names the handles of its entries after; moved where
// that path no longer leads to it, as when a Linux process moved it away
// or put another folder in its place. INVALID_HANDLE_VALUE otherwise, with
// the code, where that cannot be told.
HANDLE AtItsPath(const HeldFolder& folder, bool& moved) {
  moved = false;
  if (!folder.SpelledAsIs) {
    ::SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string path;
  if (!FinalPath(folder.Handle, path)) {
    moved = ::GetLastError() == ERROR_INVALID_HANDLE;  // Wine keeps no path
    return INVALID_HANDLE_VALUE;
  }
  HANDLE again = ::CreateFileW(
      Wide(path), FILE_LIST_DIRECTORY | SYNCHRONIZE, kShareAll, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (again == INVALID_HANDLE_VALUE) {
    moved = IsNotFound(::GetLastError());
    return again;
  }
  std::uint64_t found = 0;
  if (FileIdOf(again, found) && found == folder.Id.Number) return again;
  moved = found != 0;
  CloseKeepingError(again);
  return INVALID_HANDLE_VALUE;
}

bool Moved(const HeldFolder& folder) {
  if (!UnderWine()) return false;
  const DWORD code = ::GetLastError();
  bool moved;
  HANDLE again = AtItsPath(folder, moved);
  if (again != INVALID_HANDLE_VALUE) ::CloseHandle(again);
  ::SetLastError(code);
  return moved;
}

// Under Wine the name on a handle is made after the open, from the path
// that the folder it was opened through had when that was held. A Linux
// process that moved the held folder away and put another at its path
// leaves a link of the held folder named as a plain file of that other
// one, and Wine lists a link to a file as that file, under its ID. So the
// name is taken only where the folder's path leads to the held folder
// again, and name, opened afresh through that, to this very file under the
// same name on its handle. A name Wine opens only by ID gets its name from
// where the file was found; a folder whose path Wine spells otherwise than
// it is (a name of trailing dots, or one Wine takes by ID alone) cannot be
// opened by it, and keeps the check of its entries' names alone. (A link
// followed at the fresh open shows the name of what it leads to.)
bool LeadsBack(const HeldFolder& folder, const ListedEntry& entry,
               HANDLE opened, std::uint64_t id, bool& leads) {
  leads = true;
  std::u16string name;
  if (!ListedNameToUtf16(entry.Name, name)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (RefusedAsName(name) && name.find(u':') == std::u16string::npos)
    return true;
  // Where the whole path is spelled as it is, the entry's own path opened
  // afresh tells it at the cost of one open: it leads to this very file,
  // and keeps its name on the way.
  if (folder.SpelledAsIs && !RefusedAsName(name) && !name.ends_with(u'.') &&
      !name.ends_with(u' ')) {
    std::u16string path;
    if (!FinalPath(opened, path)) return false;
    HANDLE fresh = ::CreateFileW(
        Wide(path), FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr,
        OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    leads = false;
    if (fresh == INVALID_HANDLE_VALUE) return IsNotFound(::GetLastError());
    std::uint64_t found = 0;
    std::u16string again;
    const bool told = FileIdOf(fresh, found) && FinalPath(fresh, again);
    leads = told && found == id && again == path;
    CloseKeepingError(fresh);
    return told;
  }
  bool moved;
  HANDLE again = AtItsPath(folder, moved);
  if (again == INVALID_HANDLE_VALUE)
    return moved ? !(leads = false) : ::GetLastError() == ERROR_INVALID_NAME;
  HANDLE fresh;
  bool told = OpenRelative(again, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           kShareAll, FILE_OPEN_REPARSE_POINT, fresh);
  leads = false;
  if (told) {
    std::uint64_t found = 0;
    std::u16string first;
    std::u16string second;
    told = FileIdOf(fresh, found) && HandleName(opened, first) &&
           HandleName(fresh, second);
    leads = told && found == id && first == second;
    CloseKeepingError(fresh);
  } else {
    told = IsNotFound(::GetLastError());  // gone since: not known to be it
  }
  CloseKeepingError(again);
  return told;
}

Reach Refused(DWORD code) {
  ::SetLastError(code);
  return Reach::kFailed;
}

// The way to entry led to nothing, or to another file: gone is what it is
// only where folder no longer lists it so; else it is still there and out
// of reach.
Reach Unreached(const HeldFolder& folder, const ListedEntry& entry,
                Reach gone) {
  if (Moved(folder)) return Reach::kGone;  // with its folder
  bool listed;
  if (!StillListed(folder, entry, listed)) return Reach::kFailed;
  return listed ? Refused(ERROR_CANT_ACCESS_FILE) : gone;
}

// The entry opened, but what it is could not be told. Wine keeps no name
// on a handle opened after the held folder's path stopped naming it, as
// when the folder was removed meanwhile, and answers a query of that name
// with an invalid handle: the failure stands where folder still lists the
// entry, and the entry is gone where it does not.
Reach Unchecked(const HeldFolder& folder, const ListedEntry& entry) {
  if (Moved(folder)) return Reach::kGone;  // with its folder
  const DWORD code = ::GetLastError();
  bool listed;
  if (StillListed(folder, entry, listed) && !listed) return Reach::kGone;
  return Refused(code);
}

}  // namespace

namespace {

Reach OpenListedOnce(const HeldFolder& folder, const ListedEntry& entry,
                     ACCESS_MASK access, ULONG share, ULONG options,
                     HANDLE& opened) {
  opened = INVALID_HANDLE_VALUE;
  std::u16string name;
  if (!ListedNameToUtf16(entry.Name, name)) return Refused(ERROR_INVALID_NAME);
  const bool alternate = !entry.AlternateName.empty();
  if (alternate && !Utf8ToUtf16(entry.AlternateName, name))
    return Refused(ERROR_INVALID_NAME);
  bool byId = false;
  bool opens =
      OpenRelative(folder.Handle, name, access, share, options, opened);
  // Wine takes a colon in a name, but no wildcard, control character or
  // backslash: by ID then, which finds the file anywhere below folder, so
  // that only its name on the handle tells the entry from a file a link
  // of that name leads to.
  if (!opens && !alternate && UnderWine() &&
      ::GetLastError() == ERROR_INVALID_NAME && RefusedAsName(name)) {
    if (entry.Number == 0) return Refused(ERROR_CANT_ACCESS_FILE);
    byId = true;
    opens =
        OpenById(folder.Handle, entry.Number, access, share, options, opened);
  }
  if (!opens) {
    if (!IsNotFound(::GetLastError())) return Reach::kFailed;
    // No file of its ID below folder any more: gone.
    return byId ? Reach::kGone : Unreached(folder, entry, Reach::kGone);
  }
  return CheckOpened(folder, entry, opened);
}

}  // namespace

// An entry still listed that its way did not reach, or led to another
// file, or (under Wine) whose handle kept no name because the held
// folder's path led nowhere at that moment, may have been away for a
// moment, renamed and back or exchanged twice by another process: it is
// tried again before it is reported.
Reach OpenListed(const HeldFolder& folder, const ListedEntry& entry,
                 ACCESS_MASK access, ULONG share, ULONG options,
                 HANDLE& opened) {
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    const Reach reach =
        OpenListedOnce(folder, entry, access, share, options, opened);
    const DWORD code = ::GetLastError();
    if (reach != Reach::kFailed || attempt == kAttempts ||
        (code != ERROR_CANT_ACCESS_FILE &&
         !(UnderWine() && code == ERROR_INVALID_HANDLE)))
      return reach;
  }
}

Reach CheckOpened(const HeldFolder& folder, const ListedEntry& entry,
                  HANDLE& opened) {
  auto refuse = [&](Reach reach) {
    CloseKeepingError(opened);
    opened = INVALID_HANDLE_VALUE;
    return reach;
  };
  std::uint64_t id = 0;
  if (!FileIdOf(opened, id)) return refuse(Unchecked(folder, entry));
  const bool alternate = !entry.AlternateName.empty();
  // An alternate name may be another entry's own: without the ID listed
  // nothing tells them apart.
  if (entry.Number == 0 ? alternate : id != entry.Number)
    return refuse(entry.Number == 0
                      ? Refused(ERROR_CANT_ACCESS_FILE)
                      : Unreached(folder, entry, Reach::kReplaced));
  bool reached;
  if (!ReachedByName(folder, opened, entry, reached))
    return refuse(Unchecked(folder, entry));
  // Under Wine: a link, listed as the file it names, which its name led
  // to; or, by ID, that file under another name, a link's target or the
  // entry moved meanwhile.
  if (!reached) return refuse(Reach::kLink);
  if (UnderWine()) {
    bool leads;
    if (!LeadsBack(folder, entry, opened, id, leads))
      return refuse(Unchecked(folder, entry));
    // Its folder moved: the entry went with it, whatever the name showed.
    if (!leads) return refuse(Moved(folder) ? Reach::kGone : Reach::kLink);
  }
  return Reach::kEntry;
}

bool QueryTag(HANDLE entry, FILE_ATTRIBUTE_TAG_INFO& info) {
  return ::GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &info,
                                        sizeof info) != FALSE;
}

}  // namespace sys
