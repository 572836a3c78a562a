/*
 * Each check here writes its own failure line and returns true, and the caller must then stop,
 * since nothing here ends the run. RunMain asks about the command line before parsing it, about
 * all resolved targets before the first walk, and about each one again just before its own.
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

bool RefuseRootWalk(const std::string& target, const sys::TargetLook& look,
                    const Switches& switches) {
  // A flat walk of "/" changes only its own entries.
  if (switches.NoSubDir || switches.NoPreserveRoot || !look.SystemRoot)
    return false;
  ReportFailureLine(kRootRefused + Shown(target));
  return true;
}

bool RefuseRootWalks(const std::vector<std::optional<std::string>>& targets,
                     const Switches& switches) {
  // The loop goes on after a refusal, so two root targets give two failure lines.
  bool refused = false;
  for (const std::optional<std::string>& target : targets)
    if (target && RefuseRootWalk(*target, sys::LookAtTarget(*target), switches))
      refused = true;
  return refused;
}
