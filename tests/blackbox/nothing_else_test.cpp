// Over a random tree: the run changes owner write bits and nothing else, no
// byte, size, time or other mode bit, and outside the target only its
// parent's own bit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

// What must survive a run, for one entry. The access time is left out, as reading the contents for
// a snapshot may move it; content stays empty for all but regular files.
struct Snapshot {
  mode_t mode;
  off_t size;
  timespec mtime;
  std::string content;
};

// Keys are paths relative to base, base itself being ".". An entry that lstat cannot reach is left
// out and so shows up as a difference in count. Every folder mode used below keeps the owner's
// read and search bits, and every file mode the read bit, so the walk works on the sealed tree
// too.
std::map<std::string, Snapshot> Take(const fs::path& base) {
  std::map<std::string, Snapshot> all;
  auto add = [&](const fs::path& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    Snapshot snap{st.st_mode, st.st_size, st.st_mtim, ""};
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      snap.content.assign(std::istreambuf_iterator<char>(in), {});
    }
    all[fs::relative(path, base).string()] = snap;
  };
  add(base);
  for (const auto& entry : fs::recursive_directory_iterator(base))
    add(entry.path());
  return all;
}

TEST_F(TreeTest, NothingButOwnerWriteBitsChanges) {
  // A fixed seed, so that a failure can be run again on the same tree.
  std::mt19937 random(20261222);
  const mode_t fileModes[] = {0444, 0644,  0400,  0600, 0755,
                              0555, 04555, 02444, 0640, 0466};
  const mode_t folderModes[] = {0555, 0755, 0500, 0700, 0511, 01555, 02755};
  std::vector<std::pair<fs::path, mode_t>> modes;
  std::vector<fs::path> folders = {At("T"), At("Outside")};
  for (const fs::path& folder : folders) fs::create_directory(folder);
  std::ofstream(At("sibling")) << "next to the target";
  modes.push_back({At("sibling"), 0444});
  modes.push_back({At("Outside"), 0555});
  modes.push_back({At("T"), 0555});
  for (int i = 0; i < 3000; ++i) {
    const fs::path& parent = folders[std::uniform_int_distribution<std::size_t>(
        0, folders.size() - 1)(random)];
    std::string name = random() % 8 == 0 ? "." : "";
    name += std::to_string(i);
    // Built before folders grows: push_back may move the elements and leave parent dangling.
    fs::path path = parent / name;
    if (random() % 6 == 0) {
      fs::create_directory(path);
      // Set while the folder is still writable; the result is ignored, so the test also runs where
      // the file system takes no such attribute.
      if (random() % 10 == 0)
        setxattr(path.c_str(), "user.DOSATTRIB", "0x2", 3, 0);
      folders.push_back(path);
      modes.push_back({path, folderModes[random() % std::size(folderModes)]});
    } else {
      std::string content(random() % 300, '\0');
      for (char& c : content) c = static_cast<char>(random());
      std::ofstream(path, std::ios::binary) << content;
      modes.push_back({path, fileModes[random() % std::size(fileModes)]});
    }
  }
  // Deepest first, then times, so that sealing a folder touches no time.
  for (auto it = modes.rbegin(); it != modes.rend(); ++it) {
    // Access time, then modification time; the odd 123 ns would expose a time restored in whole
    // seconds only.
    timespec times[2] = {
        {1000000000 + static_cast<long>(random() % 100000000), 0},
        {1000000000 + static_cast<long>(random() % 100000000), 123}};
    ASSERT_EQ(
        utimensat(AT_FDCWD, it->first.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(chmod(it->first.c_str(), it->second), 0);
  }
  chmod(base().c_str(), 0555);
  const auto before = Take(base());

  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}"});
  launch.in = Input::Null;
  Outcome outcome = RunProgram(launch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(outcome.output, "");

  const auto after = Take(base());
  ASSERT_EQ(after.size(), before.size()) << "entries came or went";
  int cleared = 0;
  for (const auto& [path, was] : before) {
    auto found = after.find(path);
    ASSERT_NE(found, after.end()) << path;
    const Snapshot& now = found->second;
    // 04555 may become 04755, but not 0755: file type and special bits count too.
    EXPECT_EQ(now.mode & ~S_IWUSR, was.mode & ~S_IWUSR) << path;
    EXPECT_EQ(now.size, was.size) << path;
    EXPECT_EQ(now.content, was.content) << path;
    EXPECT_TRUE(now.mtime.tv_sec == was.mtime.tv_sec &&
                now.mtime.tv_nsec == was.mtime.tv_nsec)
        << path;
    if (now.mode != was.mode) {
      EXPECT_TRUE(now.mode & S_IWUSR) << path << " lost its write bit";
      // rfind from position 0 is a prefix test, so "Outside/T/x" would not pass as inside the
      // target.
      bool inTarget = path == "T" || path.rfind("T/", 0) == 0;
      EXPECT_TRUE(inTarget || path == ".") << path << " is outside the target";
      ++cleared;
    }
  }
  // Without this, a run that changed nothing would pass every check above.
  EXPECT_GT(cleared, 100);
}

}  // namespace
