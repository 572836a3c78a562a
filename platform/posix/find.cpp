// Folder listings on POSIX. The pattern's last component is matched as
// Windows matches it, where "*.*" takes every name, dotted or not.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

struct Search {
  DIR* dir;
  std::string folder;
  std::string mask;
};

bool Matches(const std::string& mask, const char* name) {
  return mask == "*.*" || mask == "*" ||
         fnmatch(mask.c_str(), name, FNM_NOESCAPE) == 0;
}

bool ReadEntry(Search& search, FindData& data) {
  while (dirent* entry = readdir(search.dir)) {
    if (!Matches(search.mask, entry->d_name)) continue;
    data.fileName = entry->d_name;
    std::string path = search.folder + data.fileName;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0)
      data.fileAttributes = AttributesOf(path, st);
    else  // gone meanwhile; the listing still shows what it was
      data.fileAttributes = entry->d_type == DT_DIR ? kAttributeDirectory : 0;
    return true;
  }
  return false;
}

}  // namespace

Handle FindFirstFileA(const std::string& pattern, FindData& data) {
  std::size_t cut = pattern.rfind('/') + 1;  // 0 when there is no "/"
  std::string folder = pattern.substr(0, cut);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return kInvalidHandleValue;
  auto* search = new Search{dir, folder, pattern.substr(cut)};
  if (!ReadEntry(*search, data)) {
    FindClose(search);
    return kInvalidHandleValue;
  }
  return search;
}

bool FindNextFileA(Handle handle, FindData& data) {
  return ReadEntry(*static_cast<Search*>(handle), data);
}

bool FindClose(Handle handle) {
  auto* search = static_cast<Search*>(handle);
  closedir(search->dir);
  delete search;
  return true;
}

}  // namespace sys
