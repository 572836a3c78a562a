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

// True when a tree walk of any of targets, as its look saw it, would reach
// the system's root and switches do not allow it: then no target may be
// walked. A target that names nothing has no name (nullopt) to say.
bool RefuseRootWalks(const std::vector<std::optional<std::string>>& targets,
                     const std::vector<sys::TargetLook>& looks,
                     const Switches& switches);
