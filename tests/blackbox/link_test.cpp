// Links inside the tree are not followed: neither walked into nor changed
// through. A link named as the target is followed.
#include <gtest/gtest.h>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

using LinkTest = TreeTest;

TEST_F(LinkTest, LoopEndsAtOnce) {
  // Without the rule the walk would go T/loop/loop/... to the path limit,
  // and with two such links the work would grow exponentially.
  Lay("-. -T/ -T/Sub/ -T/Sub/f");
  Link("..", "T/Sub/up");
  Link(At("T"), "T/Sub/top");
  Outcome outcome = Clear(*this, {"{P:T}", "/v"});
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(MatchOutput(*this, "{LS:T}{LS:T/Sub}", outcome.output), "");
  ExpectModes("+. +T/ +T/Sub/ +T/Sub/f");
}

TEST_F(LinkTest, LinkedFolderOutsideIsNotEntered) {
  Lay("-. -T/ -T/a -Outside/ -Outside/Folder/ -Outside/Folder/g");
  Link(At("Outside/Folder"), "T/folder-link");
  Outcome outcome = Clear(*this, {"{P:T}"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectModes("+. +T/ +T/a -Outside/ -Outside/Folder/ -Outside/Folder/g");
}

TEST_F(LinkTest, LinkedFileOutsideStaysReadOnly) {
  if (TheProgram().Windows())
    GTEST_SKIP() << "Wine shows a link to a file as the file itself";
  Lay("-. -T/ -T/a -Outside/ -Outside/file");
  Link(At("Outside/file"), "T/file-link");
  Outcome outcome = Clear(*this, {"{P:T}"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectModes("+. +T/ +T/a -Outside/ -Outside/file");
}

TEST_F(LinkTest, LinkedFolderAsTargetIsWalked) {
  Lay("-. -Real/ -Real/Sub/ -Real/Sub/f -Links/");
  Link(At("Real"), "Links/named");
  Outcome outcome = Clear(*this, {"{P:Links/named}"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectModes("+Real/Sub/ +Real/Sub/f");
  // Through "." and "..": on POSIX these reach the folder the link names,
  // on Windows the link itself, which is not changed.
  if (!TheProgram().Windows()) ExpectModes("+Real/");
}

}  // namespace
