// The system's spelling of the paths the user gives: UTF-16 in the \\?\ form,
// so that no length limit below the system's applies. A path the user
// gave goes through GetFullPathNameW, which resolves it as the system always
// has; what a walk reaches below it is opened relative to the folders it
// holds, by the names they list, and never spelled as a path (open.cpp).
#include "platform/win32/utf8.h"
#include "platform/win32/win32_internal.h"

namespace sys {
namespace {

constexpr std::u16string_view kVerbatim = u"\\\\?\\";
constexpr std::u16string_view kVerbatimUnc = u"\\\\?\\UNC\\";

// The part of a \\?\ path that ".." never leaves: "\\?\C:\" or
// "\\?\UNC\server\share\".
std::size_t RootLength(std::u16string_view path) {
  std::size_t skip = 0;
  std::size_t from = 0;
  if (path.starts_with(kVerbatimUnc)) {
    from = kVerbatimUnc.size();
    skip = 2;
  } else if (path.starts_with(kVerbatim)) {
    from = kVerbatim.size();
    skip = 1;
  } else {
    return 0;
  }
  for (; skip > 0; --skip) {
    std::size_t end = path.find(u'\\', from);
    if (end == std::u16string_view::npos) return path.size();
    from = end + 1;
  }
  return from;
}

// A path the user gave, made absolute by the system's own rules.
bool UserPath(const std::string& path, std::u16string& wide) {
  std::u16string given;
  if (!Utf8ToUtf16(path, given) || given.empty()) return false;
  if (given.starts_with(kVerbatim)) {  // already verbatim: taken as it is
    wide = std::move(given);
    return true;
  }
  std::u16string full(given.size() + MAX_PATH, u'\0');
  for (;;) {
    DWORD length = ::GetFullPathNameW(
        Wide(given), static_cast<DWORD>(full.size()), Wide(full), nullptr);
    if (length == 0) return false;
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the size it needs, its zero included
  }
  if (full.size() >= 3 && full[1] == u':' && full[2] == u'\\')
    wide = std::u16string(kVerbatim) + full;
  else if (full.starts_with(u"\\\\") && !full.starts_with(u"\\\\.\\"))
    wide = std::u16string(kVerbatimUnc) + full.substr(2);
  else
    wide = std::move(full);  // a device path: the system's business
  return true;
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

}  // namespace sys
