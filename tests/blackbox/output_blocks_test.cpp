// Output to a pipe leaves in blocks of 128 bytes: the question stays held
// back while the program waits for its answer, but for any block it fills.
#include <gtest/gtest.h>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

class OutputBlocksTest : public TreeTest {
 protected:
  Outcome AskAndWait(const std::string& folder) {
    Launch launch;
    launch.args = ExpandArgs(*this, {"{P:" + folder + "}", "/s"});
    launch.holdInputMs = 1500;  // then the answer is end of input
    return RunProgram(launch);
  }
};

TEST_F(OutputBlocksTest, QuestionIsHeldBackWhileWaiting) {
  Lay("-. -T/");
  Outcome outcome = AskAndWait("T");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(outcome.outputWhileHeld, "");
  EXPECT_EQ(MatchOutput(*this, "{ASK:T}", outcome.output), "");
}

TEST_F(OutputBlocksTest, FullBlocksOfTheQuestionLeaveAtOnce) {
  const std::string folder(150, 'L');
  Lay("-. -" + folder + "/");
  Outcome outcome = AskAndWait(folder);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  const std::size_t whole = outcome.output.size() / 128 * 128;
  ASSERT_GE(whole, 128u);
  EXPECT_EQ(outcome.outputWhileHeld, outcome.output.substr(0, whole))
      << "whole blocks before the answer, the rest after it";
  EXPECT_EQ(MatchOutput(*this, "{ASK:" + folder + "}", outcome.output), "");
}

}  // namespace
