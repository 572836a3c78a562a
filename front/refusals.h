// What the run refuses before it does anything: a command line it cannot
// read plainly, and a tree walk of the system's root. Each refusal is
// reported on standard error, one line each, and marks the run as failed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "front/switches.h"
#include "platform/platform.h"

// True when the command line cannot be read plainly.
bool RefuseUnreadableCommandLine();

// True when a tree walk of target, as look saw it, would reach the system's
// root and switches do not allow it.
bool RefuseRootWalk(const std::string& target, const sys::TargetLook& look,
                    const Switches& switches);
// True when that holds for any of targets (as resolved; nullopt for one
// that names nothing), each looked at now: then no target may be walked.
bool RefuseRootWalks(const std::vector<std::optional<std::string>>& targets,
                     const Switches& switches);
