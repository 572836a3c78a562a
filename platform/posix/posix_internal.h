// Shared by the files of platform/posix/ only.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/platform.h"

namespace sys {

// Which of standard input, output and error the process was started without.
extern bool standardClosedAtStart[3];

// The attribute word of an entry whose lstat gave st; path names it for the
// extended attribute that holds hidden and system.
Dword AttributesOf(const std::string& path, const struct stat& st);

}  // namespace sys
