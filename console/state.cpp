#include "console/state.h"

namespace console {
namespace {

// Holds the state without ever destroying it: a thread may still fail
// while the process ends.
union Never {
  Never() : state() {}
  ~Never() {}
  ConsoleState state;
};

Never never;

}  // namespace

ConsoleState& theConsole = never.state;

}  // namespace console
