/*
 * Readies a path for names appended directly.
 */
#include "platform/platform.h"
#include "removal/removal.h"

std::string EnsureTrailingBackslash(const std::string& path) {
  // Tested first: back() needs a non-empty string.
  if (path.empty() || path.back() == sys::kPathDelimiter) return path;
  return path + sys::kPathDelimiter;
}
