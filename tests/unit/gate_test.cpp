// The gate every write to a standard handle passes: the failure path and
// Ctrl-C may end the run on any thread, and neither may cut a line that is
// being written, nor leave a status line unended.
#include "console/gate.h"

#include <gtest/gtest.h>

namespace {

using console::Gate;

// A write begun before the interrupt finishes, and the last one to finish
// ends the run; none begins after it.
TEST(Gate, InterruptLeavesTheEndingToTheLastWriteUnderWay) {
  Gate gate;
  ASSERT_TRUE(gate.Enter());
  ASSERT_TRUE(gate.Enter());
  EXPECT_FALSE(gate.Interrupt());
  EXPECT_FALSE(gate.Enter());
  EXPECT_FALSE(gate.Leave());
  EXPECT_TRUE(gate.Leave());
}

// With no write under way the handler ends the run itself; a write that
// came and went before leaves nothing to the writers.
TEST(Gate, InterruptWithNoWriteUnderWayIsTheHandlers) {
  Gate gate;
  ASSERT_TRUE(gate.Enter());
  EXPECT_FALSE(gate.Leave());
  EXPECT_TRUE(gate.Interrupt());
  EXPECT_FALSE(gate.Enter());
}

// The first failure path to close the gate has the streams to itself; a
// second one learns that it came second.
TEST(Gate, CloseShutsOutEveryLaterWrite) {
  Gate gate;
  ASSERT_TRUE(gate.Enter());
  EXPECT_FALSE(gate.Leave());
  EXPECT_TRUE(gate.Close());
  EXPECT_FALSE(gate.Enter());
  EXPECT_FALSE(gate.Close());
  // Interrupted while it ends: no writer is left to wait for.
  EXPECT_TRUE(gate.Interrupt());
}

// The status line is ended once, however often it is asked to be.
TEST(Gate, StatusShownIsTakenOnce) {
  Gate gate;
  EXPECT_FALSE(gate.TakeStatusShown());
  gate.MarkStatusShown(true);
  EXPECT_TRUE(gate.TakeStatusShown());
  EXPECT_FALSE(gate.TakeStatusShown());
  gate.MarkStatusShown(true);
  gate.MarkStatusShown(false);
  EXPECT_FALSE(gate.TakeStatusShown());
}

}  // namespace
