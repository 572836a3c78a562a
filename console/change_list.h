// The list of changes, as the rest of console/ sees it: what it keeps, and
// what the run's end and the failure path ask of it.
#pragma once

#include <cstdint>
#include <string>

#include "console/streams.h"

namespace console {

// Set before the walks begin, and then only read: its lines are held back
// by standard output's sink.
struct ChangeList {
  bool Console = false;  // shown on a console, a line at a time
  bool Looked = false;   // of L: what would be changed
  std::string End;       // what ends a line in a file or a pipe
};

// Writes the lines of the list still held for a file or a pipe, the
// failure recorded when that fails: FlushChangeList for the run's own
// thread, when no walk runs; FlushChangeListAlone where no other thread can
// reach the list any more, without its lock.
void FlushChangeList(const Writing& writing);
void FlushChangeListAlone();
// The entries cleared that are in no line of the list written, once one of
// its writes failed; looked: they were only looked at (L).
std::uint64_t LinesLacking(bool& looked);

}  // namespace console
