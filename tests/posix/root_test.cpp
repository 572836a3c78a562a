// The root of the system is told by its device and inode, whatever the name
// that leads there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

struct RootCase {
  const char* name;
  std::string path;  // "{T}" is a fresh folder with links in it
  bool root;
};

// The case by its name and path, not as a dump of its bytes.
void PrintTo(const RootCase& c, std::ostream* os) {
  *os << c.name << " (\"" << c.path << "\")";
}

class SystemRootTest : public testing::TestWithParam<RootCase> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tovrila-root-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::create_directory(folder_ / "sub");
    fs::create_directory_symlink("/", folder_ / "up");
    fs::create_directory_symlink(folder_ / "up", folder_ / "upup");
    fs::create_directory_symlink(folder_ / "sub", folder_ / "down");
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_P(SystemRootTest, ByDeviceAndInode) {
  std::string path = GetParam().path;
  if (std::size_t at = path.find("{T}"); at != std::string::npos)
    path.replace(at, 3, folder_.string());
  EXPECT_EQ(sys::LookAtTarget(path).SystemRoot, GetParam().root) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SystemRootTest,
    testing::Values(
        RootCase{"Slash", "/", true}, RootCase{"ManySlashes", "///", true},
        RootCase{"Dot", "/.", true}, RootCase{"DotDotAtTheTop", "/..", true},
        RootCase{"UpFromAFolder", "{T}/../..", true},
        RootCase{"Link", "{T}/up", true},
        RootCase{"LinkToALink", "{T}/upup", true},
        RootCase{"LinkWithSlash", "{T}/up/", true},
        RootCase{"AFolder", "{T}", false},
        RootCase{"ItsParent", "{T}/..", false},
        RootCase{"LinkToAFolder", "{T}/down", false},
        RootCase{"BelowTheLink", "{T}/up/tmp", false},
        RootCase{"Missing", "{T}/none", false}, RootCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
