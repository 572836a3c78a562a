// What the run says is what happened: an entry that could not be changed is
// named once.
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

}  // namespace
