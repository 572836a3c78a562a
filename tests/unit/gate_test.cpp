// The gate every write to a standard handle passes: the failure path may
// end the run on any thread, and may neither cut a line that is being
// written, nor wait for itself.
#include <gtest/gtest.h>

#include "console/streams.h"

namespace {

using console::Gate;

// The first failure path to close the gate has the streams to itself; a
// second one learns that it came second.
TEST(Gate, CloseShutsOutEveryLaterWrite) {
  Gate gate;
  ASSERT_TRUE(gate.Enter());
  gate.Leave();
  EXPECT_TRUE(gate.Close());
  EXPECT_FALSE(gate.Enter());
  EXPECT_FALSE(gate.Close());
}

// A thread that fails in the middle of its own write, as when its stack
// runs out there, closes the gate without waiting for that write: it would
// wait for ever.
TEST(Gate, CloseWaitsForNoWriteOfTheCallersOwn) {
  Gate gate;
  ASSERT_TRUE(gate.Enter());
  ASSERT_TRUE(gate.Enter());
  EXPECT_TRUE(gate.Close());
  EXPECT_FALSE(gate.Enter());
  gate.Leave();
  gate.Leave();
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
