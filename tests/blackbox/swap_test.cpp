// Folders swapped while Tovrila.exe walks them, under Wine: nothing outside
// the tree changes. The walk is held in the middle by its own echo: the
// echo of a folder of 5,000 long names fills the pipe, which is read only
// once the swap is done.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "expect.h"
#include "held.h"
#include "spawn.h"
#include "tree.h"

namespace {

constexpr int kNames = 5000;
constexpr int kFolders = 20;

std::string LongName(int i) { return std::string(90, 'n') + std::to_string(i); }

class SwapTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    if (!TheProgram().Windows()) GTEST_SKIP() << "the POSIX build's own tests";
  }

  // Lays out T/big: a with kNames files, whose echo holds the walk, and the
  // folders d0 to d19, each holding f; Outside holds the same names. All
  // read-only. (Wine lists a folder's names in order.)
  void LayTrees() {
    std::string words = "-. -T/ -T/big/ -Outside/ -Outside/a/";
    for (int i = 0; i < kFolders; ++i) {
      const std::string d = 'd' + std::to_string(i) + "/";
      words += " -T/big/" + d + " -T/big/" + d + "f -Outside/" + d +
               " -Outside/" + d + "f";
    }
    Lay(words + " -T/big/a/");
    for (const char* a : {"T/big/a", "Outside/a"}) {
      fs::permissions(At(a), fs::perms::owner_write, fs::perm_options::add);
      for (int i = 0; i < kNames; ++i) {
        const fs::path file = At(a) / LongName(i);
        std::ofstream(file) << i;
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::remove);
      }
      fs::permissions(At(a), fs::perms::owner_write, fs::perm_options::remove);
    }
  }

  // Starts the program on T with the echo into a pipe that nobody reads,
  // and returns once the pipe is full.
  void StartHeld() {
    ASSERT_TRUE(::StartHeld(ExpandArgs(*this, {"{P:T}", "/v"}), held_));
    ASSERT_GE(WaitUntilQueued(held_, 60000), 60000) << "never held";
  }

  void Finish() { EXPECT_EQ(FinishHeld(held_), 0); }

  // Nothing of Outside lost its read-only bit.
  void ExpectOutsideUnchanged() {
    int cleared = !ReadOnly("Outside") + !ReadOnly("Outside/a");
    for (int i = 0; i < kFolders; ++i) {
      const std::string d = "Outside/d" + std::to_string(i);
      cleared += !ReadOnly(d) + !ReadOnly(d + "/f");
    }
    for (int i = 0; i < kNames; ++i)
      cleared += !ReadOnly("Outside/a/" + LongName(i));
    EXPECT_EQ(cleared, 0);
  }

  Held held_;
};

// A second Windows process cannot rename a folder while it is walked, so
// nothing can take its place and the walk's paths keep naming it.
TEST_F(SwapTest, FolderBeingWalkedCannotBeRenamed) {
  LayTrees();
  StartHeld();
  Launch rename;
  rename.executable = TOVRILA_RENAME_HELPER;
  rename.args = {Host("T/big"), Host("T/big.real")};
  rename.in = Input::Null;
  Outcome renamed = RunProgram(rename);
  // Had it moved, a link would now send the rest of the walk Outside.
  if (renamed.output.starts_with("moved")) {
    fs::permissions(At("T"), fs::perms::owner_write, fs::perm_options::add);
    fs::create_directory_symlink(At("Outside"), At("T/big"));
  }
  Finish();
  EXPECT_TRUE(renamed.output.starts_with("refused 32")) << renamed.output;
  ExpectOutsideUnchanged();
  ExpectModes("+T/ +T/big/ +T/big/a/ +T/big/d0/ +T/big/d0/f");
}

// Folders swapped for links after the subfolder search listed them, before
// they are entered: no link is walked. While a holds the walk, d0 to d19
// are still to come. (Wine makes no links for
// Windows programs, so these swaps are made from Linux.)
TEST_F(SwapTest, FolderSwappedForALinkIsNotEntered) {
  LayTrees();
  StartHeld();
  fs::permissions(At("T/big"), fs::perms::owner_write, fs::perm_options::add);
  for (int i = 0; i < kFolders; ++i) {
    const std::string d = "T/big/d" + std::to_string(i);
    fs::rename(At(d), At(d + ".real"));
    fs::create_directory_symlink(At("Outside"), At(d));
  }
  Finish();
  ExpectOutsideUnchanged();
}

// Not a swap, but Wine's alone too: Wine sets the Linux mode anew on every
// attribute write, which stamps the change time, so the change times of an
// already-writable tree show whether Tovrila.exe wrote anything to it.
using WineWriteTest = SwapTest;

TEST_F(WineWriteTest, WritableTreeKeepsItsChangeTimes) {
  const std::vector<std::string> entries = {
      ".", "T", "T/a", "T/Sub", "T/Sub/b", "T/Sub/Deeper", "T/Sub/Deeper/c"};
  Lay("+. +T/ +T/a +T/Sub/ +T/Sub/b +T/Sub/Deeper/ +T/Sub/Deeper/c");
  auto changeTimes = [&] {
    std::map<std::string, std::pair<long, long>> times;
    for (const std::string& entry : entries) {
      struct stat st {};
      EXPECT_EQ(lstat(At(entry).c_str(), &st), 0) << entry;
      times[entry] = {st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    }
    return times;
  };
  const auto before = changeTimes();
  WaitForLaterChangeTimes();
  Outcome outcome = Clear(*this, {"{P:T}"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(changeTimes(), before);
}

}  // namespace
