#include "front/refusals.h"

#include "console/console.h"
#include "front/parameters.h"
#include "front/texts.h"
#include "platform/platform.h"

bool RefuseUnreadableCommandLine() {
  switch (CommandLineFault()) {
    case LineFault::kNone: return false;
    case LineFault::kQuotesUnpaired: ReportFailureLine(kQuotesUnpaired); break;
    case LineFault::kAmbiguousEscape:
      ReportFailureLine(kAmbiguousEscape);
      break;
  }
  return true;
}

bool RefuseRootWalks(const std::vector<std::optional<std::string>>& targets,
                     const Switches& switches) {
  // A flat walk of "/" changes only its own entries.
  if (switches.NoSubDir || switches.NoPreserveRoot) return false;
  bool refused = false;
  for (const std::optional<std::string>& target : targets) {
    if (target && sys::IsSystemRoot(*target)) {
      ReportFailureLine(kRootRefused + Shown(*target));
      refused = true;
    }
  }
  return refused;
}
