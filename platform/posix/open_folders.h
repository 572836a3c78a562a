// The folders of the searches now open, kept so that calls on their entries
// can be made relative to them: the kernel then resolves one name, not the
// whole path again, which would make a deep tree cost the square of its
// depth, and no folder on the way can be swapped for a link meanwhile.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace sys {

// A folder held open by a search, and what the layer knows of it.
struct OpenFolder {
  // Its path, ending in "/" ("" for the current folder): the first length
  // bytes of *path, which other open folders may share.
  const std::string* path = nullptr;
  std::size_t length = 0;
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
  // The subfolders that the first listing of a folder no one else may
  // change showed, in listing order, with the mode and owner that clearing
  // them left: its repeat then knows them already. Bounded, so that memory
  // stays flat in width.
  struct Seen {
    ino_t inode;
    mode_t mode;
    uid_t owner;
  };
  std::vector<Seen> seen;
  ino_t listedInode = 0;             // of the entry last listed, as listed
  const char* listedName = nullptr;  // its name, while it may be seen
};

// Where a path is reached: a name relative to an open folder, or the whole
// path from the current folder (dirFd AT_FDCWD, in null).
struct Place {
  int dirFd;
  const char* name;
  OpenFolder* in;
};

inline std::string_view FolderOf(const OpenFolder& folder) {
  return std::string_view(folder.path->data(), folder.length);
}

// The folder's path must stay as it is until ForgetOpenFolder(folder).
void RememberOpenFolder(OpenFolder* folder);
void ForgetOpenFolder(OpenFolder* folder);
OpenFolder* FindOpenFolder(std::string_view folder);
bool IsOpen(const OpenFolder* folder);
// The innermost open folder whose path lies in path; null if none.
const OpenFolder* InnermostIn(const std::string* path);

// Whether a folder of this mode and owner can have its entries renamed by
// someone who is not this process's user (or root).
bool IsShared(mode_t mode, uid_t owner);

// path must outlive the result.
void Locate(const std::string& path, Place& place);

// Notes what a read or a write showed of the folder inode at place, if its
// listing keeps it.
void NoteSeen(const Place& place, ino_t inode, mode_t mode, uid_t owner);

}  // namespace sys
