// The walk on every processor leaves every tree as the walk in one thread
// (with the echo) does, and says the same of what it could not do, in any
// order; and a folder whose listing takes several reads is walked whole by
// both.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

class ParallelWalkTest : public TreeTest {
 protected:
  // The mode of every entry below top, by its path relative to top.
  std::map<std::string, std::string> Modes(const std::string& top) {
    std::map<std::string, std::string> modes;
    const fs::path root = At(top);
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
      struct stat st;
      if (lstat(it->path().c_str(), &st) != 0) continue;
      std::ostringstream mode;
      mode << std::oct << (st.st_mode & 07777);
      modes[it->path().lexically_relative(root).string()] = mode.str();
    }
    return modes;
  }

  // The lines on standard error, with the tree's own path made one for
  // both trees, and of the note on folders passed over only the count:
  // which three it names is the threads' choice.
  std::multiset<std::string> Lines(const std::string& top,
                                   const std::string& errors) {
    const std::string path = Host(top);
    std::multiset<std::string> lines;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
      if (line.find(" oder System-Ordner nicht durchsucht (") !=
          std::string::npos)
        line.erase(line.find(" ("));
      for (std::size_t at; (at = line.find(path)) != std::string::npos;)
        line.replace(at, path.size(), "<T>");
      lines.insert(line);
    }
    return lines;
  }
};

// A random tree below top: folders to some depth, files, read-only or not,
// hidden and dot folders, links to outside, and frozen files, which no
// walk can clear.
std::string RandomWords(std::mt19937& random, const std::string& top,
                        std::vector<std::string>& links,
                        std::vector<std::string>& frozen) {
  std::string words;
  std::vector<std::pair<std::string, int>> folders = {{top, 0}};
  auto mode = [&] { return random() % 3 ? "-" : "+"; };
  for (std::size_t i = 0; i < folders.size(); ++i) {
    auto [folder, depth] = folders[i];
    int entries = static_cast<int>(random() % 12);
    for (int e = 0; e < entries; ++e) {
      std::string name = folder + "/e" + std::to_string(e);
      switch (random() % 10) {
        case 0:
        case 1:
        case 2:
          if (depth < 4) {
            words += std::string(" ") + mode() + name + "/";
            folders.push_back({name, depth + 1});
          }
          break;
        case 3:
          words += std::string(" ") + mode() + folder + "/.dot" +
                   std::to_string(e) + "/ -" + folder + "/.dot" +
                   std::to_string(e) + "/inside";
          break;
        case 4:
          words +=
              std::string(" ") + mode() + name + "/:h -" + name + "/inside";
          break;
        case 5: links.push_back(name); break;
        case 6:
          words += " -" + name;
          frozen.push_back(name);
          break;
        default: words += std::string(" ") + mode() + name; break;
      }
    }
  }
  return words;
}

TEST_F(ParallelWalkTest, RandomTreesEndAsInOneThread) {
  Lay("+. -Outside/ -Outside/file -Outside/folder/ -Outside/folder/f");
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::map<std::string, std::string> modes[2];
    std::multiset<std::string> lines[2];
    for (int one = 0; one < 2; ++one) {
      const std::string top = (one ? "One" : "All") + std::to_string(seed);
      std::mt19937 random(seed);
      std::vector<std::string> links, frozen;
      Lay("-" + top + "/" + RandomWords(random, top, links, frozen));
      for (std::size_t i = 0; i < links.size(); ++i)
        Link(At(i % 2 ? "Outside/file" : "Outside/folder"), links[i]);
      for (const std::string& path : frozen) Freeze(path);
      std::vector<std::string> args = {"{P:" + top + "}"};
      if (one) args.push_back("/v");
      Outcome outcome = Clear(*this, args);
      EXPECT_EQ(outcome.exitCode, frozen.empty() ? 0 : 2) << outcome.errors;
      modes[one] = Modes(top);
      lines[one] = Lines(top, outcome.errors);
    }
    EXPECT_EQ(modes[0], modes[1]);
    EXPECT_EQ(lines[0], lines[1]);
  }
  ExpectModes("-Outside/ -Outside/file -Outside/folder/ -Outside/folder/f");
}

// Names long enough that the listing takes several reads, on either
// platform; once, only the subfolders of the first read were entered.
TEST_F(ParallelWalkTest, FolderOfManyReadsIsWalkedWhole) {
  const int count = 3000;
  const std::string tail(40, 'n');
  for (const char* option : {"", "/v"}) {
    SCOPED_TRACE(*option ? "one thread" : "every processor");
    const std::string top = *option ? "One" : "All";
    Lay("-. +" + top + "/");
    int fd = open(At(top).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < count; ++i) {
      std::string name = std::to_string(i) + tail;
      mkdirat(fd, name.c_str(), 0755);
      int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(openat(sub, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
      fchmod(sub, 0555);
      close(sub);
    }
    fchmod(fd, 0555);
    close(fd);
    std::vector<std::string> args = {"{P:" + top + "}"};
    if (*option) args.push_back(option);
    Outcome outcome = Clear(*this, args);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    int left = 0;
    for (int i = 0; i < count; ++i) {
      std::string name = top + "/" + std::to_string(i) + tail;
      left += ReadOnly(name) + ReadOnly(name + "/f");
    }
    EXPECT_EQ(left, 0) << "of " << 2 * count << " entries";
  }
}

}  // namespace
