// A stand-in for the system under the console: standard input is a script
// served from memory, and every call is checked against what the readers
// may do. A broken rule aborts on the spot.
#pragma once

#include <cstddef>
#include <string_view>

namespace fake {

struct Script {
  std::string_view Input;
  // 0: every read fills what was asked for; 1-63: reads of that many bytes
  // at most; 64-127: reads of varying sizes from 1 up, this their seed.
  unsigned Chunking = 0;
  // End of input as a failure with the broken-pipe code instead of a read
  // of 0 bytes, as a pipe whose writer is gone gives it.
  bool EndAsBrokenPipe = false;
  // The last input index the readers need to look at; input.size() when
  // they must meet the end. A read for anything past it is reading ahead.
  std::size_t lastNeeded = 0;
};

struct Record {
  std::size_t ReadCalls = 0;
  std::size_t Served = 0;  // input bytes handed out
  bool Ended = false;      // the end was reported
  std::size_t StandardHandleCalls = 0;
  std::size_t OutputCalls = 0;  // any call that writes, converts or closes
};

// Starts a fresh run of the script; the record starts empty.
void Start(const Script& script);
const Record& Result();

}  // namespace fake
