#include "console/console.h"
#include "front/switches.h"
#include "platform/platform.h"
#include "removal/removal.h"

void ClearReadOnly(const std::string& folder, const std::string& name) {
  if (TheSwitches.Verbose) WriteOem(" " + name);
  const std::string path = folder + name;
  sys::Dword attributes = sys::GetFileAttributesA(path);
  // The failure value is no attribute word: writing it back would set bits
  // the entry never had. A link is left alone, since a platform may apply
  // the write to what it points to (Wine does).
  if (attributes == sys::kInvalidFileAttributes ||
      (attributes & sys::kAttributeReparsePoint))
    return;
  sys::SetFileAttributesA(path, attributes & ~sys::kAttributeReadOnly);
}
