// The paths the list of changes names a target by. A line is read back in
// another folder, by another program, so it is absolute; a link the user
// named stays in it, as the user named it, since the walk followed it.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/platform.h"

namespace sys {
namespace {

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// path, no link in it; empty where it cannot be told.
std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr),
                                              &free);
  return real ? std::string(real.get()) : std::string();
}

// The current folder, as the kernel names it (no link in it); empty where
// it has none it can name, such as one removed or deeper than PATH_MAX.
std::string CurrentFolder() {
  std::unique_ptr<char, decltype(&free)> here(getcwd(nullptr, 0), &free);
  return here && here.get()[0] == '/' ? std::string(here.get()) : std::string();
}

std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == 0 || cut == std::string::npos ? std::string("/")
                                              : path.substr(0, cut);
}

}  // namespace

ListedTarget ListedPaths(const std::string& path, bool) {
  ListedTarget listed;
  std::string whole;
  if (path.empty() || path[0] != '/') {
    whole = CurrentFolder();
    // Nowhere to make it absolute against: the lines name it as given.
    if (whole.empty()) {
      listed.Path = path;
      listed.Parent = path + "/..";
      return listed;
    }
  }
  // "." and empty names lead nowhere; ".." leaves a name, unless that name
  // is a link, whose ".." is that of the folder it leads to.
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string_view name(path.data() + at, end - at);
    at = end + 1;
    if (name.empty() || name == ".") continue;
    if (name != "..") {
      (whole += '/') += name;
    } else if (IsLink(whole)) {
      const std::string real = RealPath(whole + "/..");
      if (real.empty())
        whole += "/..";
      else
        whole = real == "/" ? std::string() : real;
    } else {
      const std::size_t cut = whole.rfind('/');
      whole.resize(cut == std::string::npos ? 0 : cut);
    }
  }
  if (whole.empty()) whole.push_back('/');
  listed.Path = whole;
  // The walk reaches the parent through the target's own "..": the folder
  // that holds what the target leads to, which for a link is not the
  // folder the link stands in.
  if (IsLink(whole)) {
    const std::string real = RealPath(whole);
    listed.Parent = real.empty() ? whole + "/.." : FolderOf(real);
  } else {
    listed.Parent = FolderOf(whole);
  }
  if (listed.Parent.back() != '/') listed.Parent += '/';
  return listed;
}

}  // namespace sys
