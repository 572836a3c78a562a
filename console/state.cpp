#include "console/state.h"

#include "console/console_internal.h"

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

void EndStatusLine() { theConsole.Error.EndLine(); }

}  // namespace console

StatusTerminal& ErrorTerminal() { return console::theConsole.Error; }
