/*
 * Turns a fault in the command line, or a tree walk of the root, into failure lines and a true
 * result, on which RunMain does no work on its targets.
 */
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
    case LineFault::kControlByte: ReportFailureLine(kControlInLine); break;
  }
  return true;
}

bool RefuseRootWalks(const std::vector<std::optional<std::string>>& targets,
                     const std::vector<sys::TargetLook>& looks,
                     const Switches& switches) {
  // A flat walk of "/" changes only its own entries.
  if (switches.NoSubDir || switches.NoPreserveRoot) return false;
  bool refused = false;
  // looks is indexed in step with targets, so it must be at least as long. A hit does not end the
  // loop: with "/" given twice, both are reported.
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (targets[i] && looks[i].SystemRoot) {
      ReportFailureLine(kRootRefused + Shown(*targets[i]));
      refused = true;
    }
  return refused;
}
