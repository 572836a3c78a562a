// The system's spelling of the paths the user gives: UTF-16 in the \\?\ form,
// so that no length limit below the system's applies. A path the user gave
// is made whole as Win32 makes it (the current folder, a drive's own
// current folder, "." and ".." taken out), but with every name as it was
// given: Win32 would also cut a name's trailing dots and blanks and take
// CON or nul.txt for a device, and so reach an entry nobody named. What a
// walk reaches below it is opened relative to the folders it holds, by the
// names they list, and never spelled as a path (open.cpp).
#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

constexpr std::u16string_view kVerbatim = u"\\\\?\\";
constexpr std::u16string_view kVerbatimUnc = u"\\\\?\\UNC\\";
constexpr std::u16string_view kDevice = u"\\\\.\\";

bool IsLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The part of path after the first names skip names, each ended by "\"
// (or the end), starting at from.
std::size_t AfterNames(std::u16string_view path, std::size_t from,
                       std::size_t skip) {
  for (; skip > 0; --skip) {
    std::size_t end = path.find(u'\\', from);
    if (end == std::u16string_view::npos) return path.size();
    from = end + 1;
  }
  return from;
}

// The part of a \\?\ path that ".." never leaves: "\\?\C:\" or
// "\\?\UNC\server\share\".
std::size_t RootLength(std::u16string_view path) {
  if (path.starts_with(kVerbatimUnc))
    return AfterNames(path, kVerbatimUnc.size(), 2);
  if (path.starts_with(kVerbatim)) return AfterNames(path, kVerbatim.size(), 1);
  return 0;
}

// The same for a whole path in Win32's form: "C:\" or "\\server\share\".
std::size_t PlainRootLength(std::u16string_view path) {
  if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\') return 3;
  if (path.starts_with(u"\\\\")) return AfterNames(path, 2, 2);
  return 0;
}

// What GetFullPathNameW makes of path; false where it fails.
bool Win32Whole(const std::u16string& path, std::u16string& whole) {
  whole.assign(path.size() + MAX_PATH, u'\0');
  for (;;) {
    DWORD length = ::GetFullPathNameW(
        Wide(path), static_cast<DWORD>(whole.size()), Wide(whole), nullptr);
    if (length == 0) return false;
    if (length < whole.size()) {
      whole.resize(length);
      return true;
    }
    whole.resize(length);  // the size it needs, its zero included
  }
}

// given made whole in Win32's form, "C:\..." or "\\server\share\...", or a
// device path ("\\.\..."), which is the system's business.
bool WholePath(std::u16string given, std::u16string& whole) {
  for (char16_t& c : given)
    if (c == u'/') c = u'\\';
  if (given.starts_with(kDevice)) return Win32Whole(given, whole);
  std::size_t names = 0;  // where the names to add begin
  if (given.size() >= 3 && IsLetter(given[0]) && given[1] == u':' &&
      given[2] == u'\\') {
    whole = given.substr(0, 3);
    names = 3;
  } else if (given.size() >= 2 && IsLetter(given[0]) && given[1] == u':') {
    // The drive's own current folder.
    if (!Win32Whole(given.substr(0, 2), whole)) return false;
    names = 2;
  } else if (given.starts_with(u"\\\\")) {
    names = AfterNames(given, 2, 2);
    whole = given.substr(0, names);
  } else if (given.starts_with(u"\\")) {
    // The root of the current folder's drive or share.
    if (!Win32Whole(u"\\", whole)) return false;
    whole.resize(PlainRootLength(whole));
    names = 1;
  } else {
    if (!Win32Whole(u".", whole)) return false;
  }
  const std::size_t root = PlainRootLength(whole);
  if (root == 0) return false;
  if (!whole.ends_with(u'\\')) whole += u'\\';
  for (std::size_t at = names; at <= given.size();) {
    std::size_t end = given.find(u'\\', at);
    if (end == std::u16string::npos) end = given.size();
    const std::u16string_view name(given.data() + at, end - at);
    at = end + 1;
    if (name.empty() || name == u".") continue;
    if (name == u"..") {
      if (whole.size() > root) {
        whole.pop_back();
        whole.resize(std::max(whole.rfind(u'\\') + 1, root));
      }
      continue;
    }
    (whole += name) += u'\\';
  }
  if (whole.size() > root) whole.pop_back();
  return true;
}

// A path the user gave, made whole, in the \\?\ form where it is a drive's
// or a share's.
bool UserPath(const std::string& path, std::u16string& wide) {
  std::u16string given;
  if (!Utf8ToUtf16(path, given) || given.empty()) return false;
  if (given.starts_with(kVerbatim)) {  // already verbatim: taken as it is
    wide = std::move(given);
    return true;
  }
  std::u16string whole;
  if (!WholePath(std::move(given), whole)) return false;
  if (whole.size() >= 3 && whole[1] == u':' && whole[2] == u'\\')
    wide = std::u16string(kVerbatim) + whole;
  else if (whole.starts_with(u"\\\\") && !whole.starts_with(kDevice))
    wide = std::u16string(kVerbatimUnc) + whole.substr(2);
  else
    wide = std::move(whole);  // a device path
  return true;
}

// A \\?\ path as a person reads it: "C:\..." or "\\server\share\...".
std::u16string Plain(const std::u16string& path) {
  if (path.starts_with(kVerbatimUnc))
    return u"\\\\" + path.substr(kVerbatimUnc.size());
  if (path.starts_with(kVerbatim)) return path.substr(kVerbatim.size());
  return path;
}

}  // namespace

bool SystemPath(const std::string& path, std::u16string& wide) {
  if (!UserPath(path, wide)) return false;
  // A folder's own path keeps no "\" at its end, except a root's.
  if (wide.size() > RootLength(wide) && wide.ends_with(u'\\')) wide.pop_back();
  return true;
}

bool IsRootPath(std::u16string_view path) {
  return path.size() <= RootLength(path);
}

std::u16string ParentPath(const std::u16string& path) {
  const std::size_t root = RootLength(path);
  if (path.size() <= root) return path;
  std::size_t cut = path.rfind(u'\\');
  if (cut == std::u16string::npos || cut < root) return path.substr(0, root);
  return path.substr(0, std::max(cut, root));
}

std::u16string LookedParentPath(const std::u16string& final) {
  return ParentPath(final);
}

std::u16string ListedParentPath(const std::u16string& typed,
                                const std::u16string& final) {
  // Where the system spells the target as typed but for case, its parent
  // is the typed one, and the line keeps the user's spelling. Anything
  // else (a link or junction on the way, a mapped drive letter, an 8.3
  // name) is the folder the system resolved it to: that is the one whose
  // bit is cleared, and the line must name it, though it may name the
  // same folder in another spelling.
  if (final.empty()) return ParentPath(typed);
  const bool same =
      typed.size() == final.size() &&
      ::CompareStringOrdinal(Wide(typed), static_cast<int>(typed.size()),
                             Wide(final), static_cast<int>(final.size()),
                             TRUE) == CSTR_EQUAL;
  return same ? ParentPath(typed) : LookedParentPath(final);
}

ListedTarget ListedPaths(const std::string& path, bool literal) {
  ListedTarget listed;
  std::u16string wide;
  // A path that is none was not reached either: nothing of it is listed.
  if (!SystemPath(path, wide)) {
    listed.Path = path;
    listed.Parent = path;
    return listed;
  }
  // Every line in the literal form, or none: whether Win32 changes a path
  // differs from one Windows to the next (nul.txt is a device before
  // Windows 11), and a list is read on another machine.
  // The parent is the folder the walk clears through the target's "..":
  // found as the look finds it, by the target's handle, a link it names
  // followed as the look follows it. Where the target cannot be opened,
  // no parent is cleared either, and the typed one stands.
  std::u16string final;
  HANDLE entry = ::CreateFileW(
      Wide(wide), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry != INVALID_HANDLE_VALUE) {
    if (!FinalPath(entry, final)) final.clear();
    ::CloseHandle(entry);
  }
  std::u16string parent = ListedParentPath(wide, final);
  if (!literal) {
    wide = Plain(wide);
    parent = Plain(parent);
  }
  listed.Path = Utf16ToUtf8(wide);
  listed.Parent = Utf16ToUtf8(parent);
  if (!listed.Parent.ends_with('\\')) listed.Parent += '\\';
  return listed;
}

}  // namespace sys
