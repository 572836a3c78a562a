/*
 * Builds and destroys a scratch directory tree on disk for each test. One parser turns a string of
 * words into records, which Lay uses to create entries and ExpectModes uses to check them
 * afterwards. SetUp must run first, because the directory it makes in base_ is the root that other
 * paths are joined to. TearDown undoes modes, inode flags and the optional drive link, so a test
 * may leave its tree sealed.
 */
#include "tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace {

struct Word {
  bool readOnly;
  std::string path;
  bool folder;
  std::string dosAttributes;
};

// Strips a word from the outside in: sign, then attribute suffix, then trailing slash. "-T/:h"
// becomes "T/:h", then "T/" with "0x2", then "T" with folder set. Looking for the slash before the
// colon is cut would miss it. A first character other than '-' means writable, and a suffix other
// than "h" gives "0x4".
std::vector<Word> Parse(const std::string& words) {
  std::vector<Word> parsed;
  std::istringstream stream(words);
  for (std::string w; stream >> w;) {
    Word word{w[0] == '-', w.substr(1), false, ""};
    if (std::size_t colon = word.path.rfind(':'); colon != std::string::npos) {
      word.dosAttributes = word.path.substr(colon + 1) == "h" ? "0x2" : "0x4";
      word.path.resize(colon);
    }
    if (!word.path.empty() && word.path.back() == '/') {
      word.folder = true;
      word.path.pop_back();
    }
    parsed.push_back(word);
  }
  return parsed;
}

// Removes everything below dirFd, however deep and whatever its modes and
// flags, without ever handing a long path to the system.
void RemoveBelow(int dirFd) {
  // Takes ownership of dirFd: closedir releases it along with the stream, so callers must not
  // close it again.
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    // fchmodat with flags 0 follows links, so without this test a link's target outside the tree
    // would have its mode changed.
    if (!S_ISLNK(st.st_mode)) {
      int fd = openat(dirfd(dir), name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        // Flags go before the mode, since an immutable entry refuses chmod and unlink alike.
        int flags = 0;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
        close(fd);
      }
      fchmodat(dirfd(dir), name.c_str(), 0700, 0);
    }
    if (S_ISDIR(st.st_mode)) {
      int fd = openat(dirfd(dir), name.c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) RemoveBelow(fd);
      // Comes after the recursion because only an empty directory can be removed.
      unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(dirfd(dir), name.c_str(), 0);
    }
  }
  closedir(dir);
}

}  // namespace

void TreeTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "tovrila-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  base_ = pattern;
}

std::string TreeTest::MapDrive(char letter, const std::string& relative) {
  const std::string drive = std::string(1, letter) + ":";
  const std::string& prefix = TheProgram().wineUserPrefix;
  // Cases run side by side, and the prefix has fewer letters than cases.
  driveLock_ = open((prefix + "/drive-" + letter + ".lock").c_str(),
                    O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (driveLock_ < 0 || flock(driveLock_, LOCK_EX) != 0) return "";
  driveLink_ = prefix + "/dosdevices/" + drive;
  // symlink fails on an existing name, so a leftover link has to go first; holding the lock makes
  // that safe to do.
  unlink(driveLink_.c_str());
  return symlink(At(relative).c_str(), driveLink_.c_str()) == 0 ? drive : "";
}

void TreeTest::TearDown() {
  // Unlinked while the lock is still held; afterwards the link could already belong to another
  // case.
  if (!driveLink_.empty()) unlink(driveLink_.c_str());
  if (driveLock_ >= 0) close(driveLock_);  // the letter is free again
  // RemoveBelow changes only what lies below the base, and a base laid as "-." would refuse to
  // give up its entries.
  chmod(base_.c_str(), 0700);
  int fd = open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) RemoveBelow(fd);
  rmdir(base_.c_str());
}

void TreeTest::Lay(const std::string& words) {
  std::vector<Word> parsed = Parse(words);
  for (const Word& word : parsed) {
    fs::path path = At(word.path);
    if (word.folder || word.path == ".") {
      fs::create_directories(path);
    } else {
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "content of " << word.path << '\n';
    }
    // Attributes are set while the file is still writable, as a user attribute needs write
    // permission.
    if (!word.dosAttributes.empty()) {
      ASSERT_EQ(
          setxattr(path.c_str(), "user.DOSATTRIB", word.dosAttributes.data(),
                   word.dosAttributes.size(), 0),
          0);
    }
  }
  // Deepest first, so that no folder is sealed before its entries exist.
  for (auto it = parsed.rbegin(); it != parsed.rend(); ++it) {
    fs::perms write = fs::perms::owner_write;
    fs::permissions(
        At(it->path), write,
        it->readOnly ? fs::perm_options::remove : fs::perm_options::add);
  }
}

void TreeTest::Link(const fs::path& target, const std::string& relative) {
  const fs::path folder = At(relative).parent_path();
  // Remembered so that a folder that was writable stays so.
  const bool sealed = ReadOnly(fs::relative(folder, base_).string());
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  fs::create_symlink(target, At(relative));
  if (sealed)
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
}

bool TreeTest::ReadOnly(const std::string& relative) {
  struct stat st;
  EXPECT_EQ(lstat(At(relative).c_str(), &st), 0) << relative;
  // Tests the owner's mode bit rather than trying access, which would succeed for root regardless.
  return !(st.st_mode & S_IWUSR);
}

void TreeTest::ExpectModes(const std::string& words) {
  for (const Word& word : Parse(words))
    EXPECT_EQ(ReadOnly(word.path), word.readOnly)
        << word.path
        << (word.readOnly ? " should be read-only" : " should be writable");
}

std::string TreeTest::Host(const std::string& relative) {
  bool trailing = !relative.empty() && relative.back() == '/';
  // trailing counts as 0 or 1, so "T/" is cut to "T" and "T" stays whole.
  std::string path =
      HostPath(At(relative.substr(0, relative.size() - trailing)));
  if (trailing) path += HostDelimiter();
  return path;
}

bool TreeTest::Freeze(const std::string& relative) {
  int fd = open(At(relative).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = FS_IMMUTABLE_FL;
  bool frozen = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return frozen;
}

void TreeTest::WaitForLaterChangeTimes() {
  auto changed = [](const fs::path& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return std::pair(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  };
  std::pair<time_t, long> latest = changed(base_);
  std::error_code error;
  for (fs::recursive_directory_iterator
           it(base_, fs::directory_options::skip_permission_denied, error),
       end;
       !error && it != end; it.increment(error))
    latest = std::max(latest, changed(it->path()));
  // Beside the fixture, on its file system, which may be sealed.
  const fs::path probe = base_.string() + "-tick";
  std::ofstream(probe).put('t');
  // Equal times keep waiting: a probe in the same tick as the latest entry proves nothing. chmod
  // renews the change time even when the mode stays the same.
  while (changed(probe) <= latest) {
    usleep(1000);
    chmod(probe.c_str(), 0644);
  }
  fs::remove(probe);
}
