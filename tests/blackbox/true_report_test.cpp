// What the run says is what happened: an entry that could not be changed is
// named once, and what the user did not ask for is no failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

class TrueReportTest : public TreeTest {};

// A folder the walk enters is one entry, however it is reached: as an entry
// of its parent and as its own ".".
TEST_F(TrueReportTest, FolderThatCannotChangeIsNamedOnce) {
  Lay("-. -T/ -T/Frozen/ -T/Frozen/f -T/g");
  if (!Freeze("T/Frozen")) GTEST_SKIP() << "no immutable files here";
  // On many threads, and on one.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"{P:T}"}, {"{P:T}", "/v"}}) {
    SCOPED_TRACE(args.size());
    Outcome outcome = Clear(*this, args);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(MatchErrors(*this,
                          "Schreibschutz nicht entfernt: {P:T/Frozen/}: "
                          "Zugriff verweigert{NL}",
                          outcome.errors),
              "");
    ExpectModes("+T/ -T/Frozen/ +T/Frozen/f +T/g");
  }
}

// The target's parent is cleared through ".." when it can be; a user who
// may not change it still got all that was asked.
TEST_F(TrueReportTest, ParentTheUserMayNotChangeIsNoFailure) {
  if (TheProgram().Windows())
    GTEST_SKIP() << "Wine runs as root here, who may change any parent";
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  Lay("-. -T/ -T/a -T/Sub/ -T/Sub/b");
  const uid_t nobody = 65534;
  for (const char* path : {"T", "T/a", "T/Sub", "T/Sub/b"})
    ASSERT_EQ(lchown(At(path).c_str(), nobody, nobody), 0);
  chmod(base().c_str(), 0555);  // root's, and read-only
  Launch launch;
  launch.user = nobody;
  launch.args = ExpandArgs(*this, {"{P:T}"});
  launch.in = Input::Null;
  Outcome outcome = RunProgram(launch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(outcome.errors, "");
  ExpectModes("-. +T/ +T/a +T/Sub/ +T/Sub/b");
}

}  // namespace
