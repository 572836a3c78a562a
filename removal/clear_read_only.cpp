#include "console/console.h"
#include "front/switches.h"
#include "front/texts.h"
#include "platform/platform.h"
#include "removal/removal.h"

namespace {

// An entry that vanished meanwhile was not the walk's to change any more.
bool Vanished(sys::Dword code) {
  return code == sys::kErrorFileNotFound || code == sys::kErrorPathNotFound;
}

}  // namespace

void ClearReadOnly(const std::string& folder, const std::string& name) {
  if (TheSwitches.Verbose) {
    std::string echo(1, ' ');  // not " " + ...: GCC 12 warns of it at -O3
    WriteOem(echo += Shown(name));
  }
  const std::string path = folder + name;
  sys::Dword attributes = sys::GetFileAttributesA(path);
  // The failure value is no attribute word: writing it back would set bits
  // the entry never had. A link is left alone, since a platform may apply
  // the write to what it points to (Wine does).
  bool done = attributes != sys::kInvalidFileAttributes;
  if (done && !(attributes & sys::kAttributeReparsePoint))
    done = sys::SetFileAttributesA(path, attributes & ~sys::kAttributeReadOnly);
  if (done) return;
  sys::Dword code = sys::GetLastError();
  if (!Vanished(code)) ReportFailure(kNotCleared, path, code);
}
