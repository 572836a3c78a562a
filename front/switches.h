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
  // Each entry cleared is listed on standard output, one a line.
  bool Changes = false;
  // POSIX: the list's lines end in NUL rather than a line feed.
  bool NulEnded = false;
  // Nothing is changed: the list is the one a run would write with C.
  bool ListOnly = false;
  // Each target is a list of changes, whose entries get their bit again.
  bool Undo = false;
};
