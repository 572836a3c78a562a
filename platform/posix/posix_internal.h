// Shared by the files of platform/posix/ only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/platform.h"

namespace sys {

// Which of standard input, output and error the process was started without.
extern bool standardClosedAtStart[3];

// Hidden and system as Samba and Wine keep them in user.DOSATTRIB of the
// open entry fd; 0 where it has none.
Dword DosAttributes(int fd);

// Writes mode to the entry of fd, an O_PATH descriptor of its own, which
// nothing swapped in meanwhile can redirect; false, with errno, on failure.
bool ChangeModeOf(int fd, mode_t mode);
// The errno a change of the mode of st, the entry name of fd as fstatat
// takes it (with flags), would fail with; 0 where it would be allowed.
Dword ModeChangeRefused(int fd, const char* name, int flags,
                        const struct stat& st);

// Whether a folder of this mode and owner can have its entries renamed by
// someone who is not this process's user (or root).
bool IsShared(mode_t mode, uid_t owner);

}  // namespace sys

// A folder held open by a walk.
struct sys::HeldFolder {
  int Fd = -1;
  mode_t Mode = 0;      // as read when opened, or written since
  bool Shared = false;  // others may rename its entries
  dev_t Device = 0;
  ino_t Inode = 0;
};
