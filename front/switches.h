// What the command line asked for.
#pragma once

struct Switches {
  bool HelpRequested = false;
  bool Ask = false;
  bool NoSubDir = false;
  bool Verbose = false;
  bool Wait = false;
  bool Hidden = false;
};
