// What the command line asked for.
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
