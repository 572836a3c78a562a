// Shared by the files of platform/posix/ only.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/open_folders.h"

namespace sys {

// Which of standard input, output and error the process was started without.
extern bool standardClosedAtStart[3];

// The attribute word of the entry at place, whose lstat gave st; hidden and
// system from user.DOSATTRIB only when listed, where they decide whether the
// walk enters a folder, and nothing looks at them elsewhere.
Dword AttributesOf(const Place& place, const struct stat& st, bool listed);

}  // namespace sys
