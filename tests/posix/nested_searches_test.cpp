// The POSIX layer's nested searches share one copy of their path: a chain
// of folders held open costs memory linear in its depth, not its square.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

TEST(NestedSearches, KeepOneCopyOfTheirPath) {
  if (mallinfo2().arena == 0)
    GTEST_SKIP() << "an allocator mallinfo2 cannot see";
  char top[] = "/tmp/tovrila-nested-XXXXXX";
  ASSERT_NE(mkdtemp(top), nullptr);
  const std::string name(200, 'n');
  const int levels = 500;
  int fd = open(top, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<int> chain = {fd};
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    fd = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    chain.push_back(fd);
  }

  std::string path = std::string(top) + "/";
  path.reserve(path.size() + levels * (name.size() + 1) + 4);
  std::vector<sys::Handle> searches;
  const std::size_t before = mallinfo2().uordblks;
  for (int level = 0; level < levels; ++level) {
    sys::FindData data;
    sys::Handle search = sys::FindFirstFileA(path + "*.*", data);
    ASSERT_NE(search, sys::kInvalidHandleValue) << level;
    searches.push_back(search);
    path += name + "/";
  }
  const std::size_t held = mallinfo2().uordblks - before;
  for (auto it = searches.rbegin(); it != searches.rend(); ++it)
    sys::FindClose(*it);
  // One copy per level would be 25 MB here; one in all is 100 KB.
  EXPECT_LT(held, 2u << 20) << held << " bytes for " << levels << " levels";

  for (int level = levels; level > 0; --level) {
    unlinkat(chain[level - 1], name.c_str(), AT_REMOVEDIR);
    close(chain[level]);
  }
  close(chain[0]);
  rmdir(top);
}

}  // namespace
