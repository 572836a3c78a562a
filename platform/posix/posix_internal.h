// Shared by the files of platform/posix/ only.
#pragma once

#include "platform/platform.h"
#include "platform/posix/open_folders.h"

namespace sys {

// Which of standard input, output and error the process was started without.
extern bool standardClosedAtStart[3];

// Hidden and system as Samba and Wine keep them in user.DOSATTRIB of the
// open entry fd; 0 where it has none.
Dword DosAttributes(int fd);

}  // namespace sys
