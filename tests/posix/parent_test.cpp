// The ".." of a folder the user named is the folder that listed it when it
// was looked at: for one named through a link, the folder that lists what
// the link leads to; after a move, none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

class LookedParentTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "tovrila-parent-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    top_ = pattern;
    for (const char* name : {"p/x/tree", "q", "Outside"})
      fs::create_directories(top_ / name);
    fs::create_directory_symlink("../p/x", top_ / "q/L");
    for (const char* name : {"p/x", "q", "Outside"}) ReadOnly(name);
  }
  void TearDown() override {
    for (const char* name : {"p/x", "q", "Outside"})
      chmod((top_ / name).c_str(), 0700);
    fs::remove_all(top_);
  }
  void ReadOnly(const char* name) {
    ASSERT_EQ(chmod((top_ / name).c_str(), 0555), 0) << name;
  }
  bool Writable(const char* name) {
    struct stat st;
    return stat((top_ / name).c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
  }
  sys::FolderId IdOfPath(const char* name) {
    struct stat st;
    EXPECT_EQ(stat((top_ / name).c_str(), &st), 0) << name;
    return {static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino)};
  }
  // Looked at and held; what its ".." comes to after change.
  template <typename Change>
  sys::Outcome ParentAfter(const char* target, Change change,
                           bool looked = true) {
    const std::string path = top_ / target;
    const sys::TargetLook look = sys::LookAtTarget(path);
    sys::HeldFolder* held = sys::OpenFolder(
        path, looked ? look.Parent : std::optional<sys::FolderId>());
    EXPECT_NE(held, nullptr) << target;
    if (!held) return sys::Outcome::kFailed;
    change();
    sys::ListedEntry up;
    up.Name = "..";
    up.Attributes = sys::kAttributeDirectory;
    const sys::Outcome outcome = sys::ClearReadOnlyOf(*held, up);
    sys::CloseFolder(held);
    return outcome;
  }
  fs::path top_;
};

TEST_F(LookedParentTest, LookFindsTheFolderThatListsWhatALinkLeadsTo) {
  EXPECT_EQ(sys::LookAtTarget(top_ / "p/x/tree").Parent, IdOfPath("p/x"));
  EXPECT_EQ(sys::LookAtTarget(top_ / "q/L/tree").Parent, IdOfPath("p/x"));
  EXPECT_EQ(sys::LookAtTarget(top_ / "q/L").Parent, IdOfPath("p"));
  EXPECT_FALSE(sys::LookAtTarget("/").Parent);
}

TEST_F(LookedParentTest, ParentClearedOnlyAsTheOneLookedAt) {
  auto nothing = [] {};
  EXPECT_EQ(ParentAfter("q/L/tree", nothing), sys::Outcome::kCleared);
  EXPECT_TRUE(Writable("p/x"));
  EXPECT_FALSE(Writable("q"));
  ReadOnly("p/x");
  EXPECT_EQ(ParentAfter("p/x/tree", nothing, false), sys::Outcome::kChanged);
  EXPECT_FALSE(Writable("p/x"));
  // Moved into a folder outside after the look: that one was no target.
  chmod((top_ / "Outside").c_str(), 0755);
  EXPECT_EQ(ParentAfter("p/x/tree",
                        [&] {
                          fs::rename(top_ / "p/x/tree", top_ / "Outside/tree");
                          ReadOnly("Outside");
                        }),
            sys::Outcome::kChanged);
  EXPECT_FALSE(Writable("Outside"));
}

}  // namespace
