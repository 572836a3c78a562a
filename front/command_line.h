// The pure rules of the command line: cutting it into parameters, the folder
// part of a path, where a target is looked for, ASCII upper-casing and the
// option letters.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "front/switches.h"

// A Windows command line holds at most 32,767 UTF-16 units, each at most
// three bytes of UTF-8: no parameter it can carry is cut, since a target cut
// short could name another entry, and memory stays bounded all the same.
inline constexpr std::size_t kMaxParameterLength = 32767 * 3;

// Why a Windows command line cannot be read plainly.
enum class LineFault {
  kNone,
  // A quoted stretch runs to the end of the line: what it holds, and
  // whatever was meant to follow it, cannot be told apart.
  kQuotesUnpaired,
  // A quote after an odd run of backslashes, which the C runtime reads as a
  // quote within a name and these rules as a path's last backslash and a
  // quote that ends or begins a quoted stretch, stands where only the C
  // runtime's reading makes sense (or twice, as a script that quotes names
  // holding quotes writes it). It is read as a closing quote only once, and
  // only where it ends a parameter that is one quoted stretch:
  // "C:\My Files\" or "T:\".
  kAmbiguousEscape,
  // A control byte other than the tab before a further parameter, inside
  // one or between two. The C runtime cuts only at blanks and tabs, and
  // quotes only what holds them, so a script's parameter with a line feed
  // in it ("T:\<LF>D") would be cut here into targets nobody named ("T:\").
  // No Windows name holds such a byte; at the line's end it is a blank.
  kControlByte,
};

struct SplitLine {
  std::vector<std::string> Parameters;  // empty unless fault is kNone
  LineFault Fault = LineFault::kNone;
};

// Cuts a Windows command line into parameters, the program name first. A
// backslash is an ordinary byte, as drops and cmd write paths; the list
// ends before the first empty parameter, and the line at its first NUL.
SplitLine SplitCommandLine(std::string_view commandLine);

// The prefix of path up to and including its last delimiter, empty when it
// holds none. A delimiter byte that is the trail byte of a double-byte
// character does not count.
std::string FolderPart(std::string_view path, std::string_view delimiters,
                       const std::bitset<256>& leadBytes);

// The target as the run uses it. A name without a folder part is put beside
// the executable when besideExecutable is set; nullopt when the
// executable's path has no folder part to put it in.
std::optional<std::string> ResolveTarget(const std::string& target,
                                         std::string_view executable,
                                         bool besideExecutable,
                                         std::string_view delimiters,
                                         const std::bitset<256>& leadBytes);

std::string UpperCaseAscii(std::string text);

// What the parameters after the program name ask for.
struct Request {
  // NotWithUndo: POSIX, a switch that means nothing with U (or S with a
  // list on standard input), in UnknownOption.
  enum class Kind { Run, Help, Version, UnknownOption, NoTarget, NotWithUndo };
  Kind Purpose = Kind::Run;  // Help: the help screen alone, as --help asks
  std::vector<std::string> Targets;  // in the order given, unresolved
  Switches Chosen;                   // HelpRequested by a "?" letter
  std::string UnknownOption;         // as given, or "-" and the letter
};

// Every parameter that is no option is a target. Windows (not
// optionsAnywhere): options are read from the second parameter on, a first
// parameter that is an option leaves no target at all unless it holds U
// (a shortcut's "/U" before a dropped list), and unknown option letters
// are ignored. POSIX (optionsAnywhere): options may stand anywhere
// before "--", which ends them, and long options are taken too; "?" asks
// for the usage, and an unknown letter or no target at all is a mistake,
// and so is N or H with U, or S with U and "-", a list on standard input.
Request ReadCommandLine(const std::vector<std::string>& parameters,
                        char optionChar, bool optionsAnywhere);
