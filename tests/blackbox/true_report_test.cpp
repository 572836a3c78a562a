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

// A folder that can be neither opened nor changed was named twice, once as
// not read and once as not cleared: one line says both.
TEST_F(TrueReportTest, FolderThatCanNeitherBeReadNorChangedIsNamedOnce) {
  if (std::string why; Stranger(&why) == static_cast<uid_t>(-1)) {
    GTEST_SKIP() << why;
  }
  Lay("-. -T/ -T/Secret/ -T/Secret/f -T/g");
  chmod(At("T/Secret").c_str(), 0);
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}"});
  launch.in = Input::Null;
  // Root's, so that the user may not change its mode either.
  Outcome outcome = RunAsStranger(base(), launch, {"T/Secret"});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(MatchErrors(*this,
                        "Ordner nicht gelesen, Schreibschutz nicht entfernt: "
                        "{P:T/Secret/}: Zugriff verweigert{NL}",
                        outcome.errors),
            "");
  struct stat st;
  ASSERT_EQ(stat(At("T/Secret").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0u);
  chmod(At("T/Secret").c_str(), 0700);  // to look inside
  ExpectModes("+T/ -T/Secret/f +T/g");
}

}  // namespace
