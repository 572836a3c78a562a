#include "platform/posix/open_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace sys {
namespace {

// One per open search: the walk keeps at most its depth plus one open, and
// the innermost one, the most asked for, is at the back.
std::vector<OpenFolder*> openFolders;

}  // namespace

void RememberOpenFolder(OpenFolder* folder) { openFolders.push_back(folder); }

void ForgetOpenFolder(OpenFolder* folder) {
  for (auto it = openFolders.rbegin(); it != openFolders.rend(); ++it) {
    if (*it == folder) {
      openFolders.erase(std::next(it).base());
      return;
    }
  }
}

OpenFolder* FindOpenFolder(std::string_view folder) {
  for (auto it = openFolders.rbegin(); it != openFolders.rend(); ++it)
    if (FolderOf(**it) == folder) return *it;
  return nullptr;
}

bool IsOpen(const OpenFolder* folder) {
  for (auto it = openFolders.rbegin(); it != openFolders.rend(); ++it)
    if (*it == folder) return true;
  return false;
}

const OpenFolder* InnermostIn(const std::string* path) {
  for (auto it = openFolders.rbegin(); it != openFolders.rend(); ++it)
    if ((*it)->path == path) return *it;
  return nullptr;
}

void NoteSeen(const Place& place, ino_t inode, mode_t mode, uid_t owner) {
  constexpr std::size_t kMostSeen = 4096;  // 64 KiB
  OpenFolder* in = place.in;
  if (!in || in->shared || !in->listedName || inode != in->listedInode ||
      std::strcmp(in->listedName, place.name) != 0)
    return;
  if (in->seen.empty() || in->seen.back().inode != inode) {
    if (in->seen.size() == kMostSeen) return;
    in->seen.push_back({inode, mode, owner});
  }
  in->seen.back().mode = mode;
}

bool IsShared(mode_t mode, uid_t owner) {
  static const uid_t self = geteuid();
  // The group bits stand for every named user and group of an ACL too.
  return owner != self || (mode & (S_IWGRP | S_IWOTH));
}

void Locate(const std::string& path, Place& place) {
  place = {AT_FDCWD, path.c_str(), nullptr};
  std::size_t cut = path.rfind('/');
  if (cut == std::string::npos || cut + 1 == path.size()) return;
  if (OpenFolder* in = FindOpenFolder(std::string_view(path.data(), cut + 1)))
    place = {in->fd, path.c_str() + cut + 1, in};
}

}  // namespace sys
