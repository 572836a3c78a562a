// The folders of the searches now open, kept so that calls on their entries
// can be made relative to them: the kernel then resolves one name, not the
// whole path again, which would make a deep tree cost the square of its
// depth, and no folder on the way can be swapped for a link meanwhile.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace sys {

// A folder held open by a search, and what the layer knows of it.
struct OpenFolder {
  std::string_view folder;  // its path, ending in "/"; "" for the current one
  int fd = -1;
  mode_t mode = 0;      // its own mode, as last read or written by this layer
  bool shared = false;  // others may rename its entries
  OpenFolder* parent = nullptr;  // the folder it was entered from, if any
  // The subfolder last listed for entering, opened when it was listed, so
  // that the search that enters it lists what was checked.
  int childFd = -1;
  std::string_view childName;
  mode_t childMode = 0;
  bool childShared = false;
};

// Where a path is reached: a name relative to an open folder, or the whole
// path from the current folder (dirFd AT_FDCWD, in null).
struct Place {
  int dirFd;
  const char* name;
  OpenFolder* in;
};

// folder->folder must stay as it is until ForgetOpenFolder(folder).
void RememberOpenFolder(OpenFolder* folder);
void ForgetOpenFolder(OpenFolder* folder);
OpenFolder* FindOpenFolder(std::string_view folder);
bool IsOpen(const OpenFolder* folder);

// Whether a folder of this mode and owner can have its entries renamed by
// someone who is not this process's user (or root).
bool IsShared(mode_t mode, uid_t owner);

// path must outlive the result.
void Locate(const std::string& path, Place& place);

}  // namespace sys
