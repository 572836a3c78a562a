// What the command line asked for; written once by RunMain before any other
// part of the run looks at them.
#pragma once

struct Switches {
  bool HelpRequested = false;
  bool Ask = false;
  bool NoSubDir = false;
  bool Verbose = false;
  bool Wait = false;
};

extern Switches TheSwitches;
