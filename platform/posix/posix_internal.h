// Shared by the files of platform/posix/ only.
#pragma once

#include <sys/types.h>

#include <optional>

#include "platform/platform.h"

namespace sys {

// Which of standard input, output and error the process was started without.
extern bool standardClosedAtStart[3];

// Hidden and system as Samba and Wine keep them in user.DOSATTRIB of the
// open entry fd; 0 where it has none.
Dword DosAttributes(int fd);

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
  // Of a folder the user named, its parent as looked at; null for one
  // entered below it, whose ".." is the walk's own folder.
  bool Named = false;
  std::optional<sys::FolderId> LookedParent;
};
