// The program started with its echo into a pipe that is read only when the
// test says: once the pipe is full the walk waits on its output, in the
// middle of the tree, for as long as the test needs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct Held {
  pid_t pid = -1;
  int out = -1;  // the pipe's reading end
};

// Starts the program under test with args (standard input /dev/null,
// standard error discarded); false when it could not be started.
bool StartHeld(const std::vector<std::string>& args, Held& held);

// Waits until bytes are unread in the pipe, or at most 30 s; returns how
// many are.
int WaitUntilQueued(const Held& held, int bytes);

// Reads the rest of the output and waits for the end: the exit code, or -1
// when the program did not exit by itself.
int FinishHeld(Held& held);

// Peak resident memory of a running process, in KiB, from /proc. (A child's
// getrusage would also count what the forking parent held before exec.)
long PeakKiB(pid_t pid);
