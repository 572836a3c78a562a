// What the command line asked for; written once by RunMain before any other
// part of the run looks at them.
#pragma once

struct Switches {
  bool HelpRequested = false;
  bool Ask = false;
  bool NoSubDir = false;
  bool Verbose = false;
  bool Wait = false;
  // Hidden, system and dot folders are entered too, as every other folder.
  bool Hidden = false;
  // POSIX: a tree walk of "/" is not refused.
  bool NoPreserveRoot = false;
};

// Defined here, so that removal/ needs nothing of front/ but this header.
inline Switches TheSwitches;
