// The shorthand of the black-box tables, expanded for the program under
// test.
//
// In arguments: {P:rel} is the program's spelling of a path below the
// fixture folder (a trailing "/" becomes its delimiter), {D} its delimiter,
// {X} the option character of the other build, and a leading "/" its own
// option character.
// In input: {RET} is the line end that a user's RETURN sends.
// In output: {HELP}, {PAUSE} (line end and "RETURN-Taste "), {NL}, {P:rel},
// {ASK:rel} (the confirmation question), and {LS:rel}: the echo of one flat
// listing of folder rel, its names in whatever order the platform lists
// them; {LR:rel} the same for a folder that is a drive's root, without "."
// and "..".
#pragma once

#include <string>
#include <vector>

#include "tree.h"

std::vector<std::string> ExpandArgs(TreeTest& tree,
                                    const std::vector<std::string>& args);
std::string ExpandInput(const std::string& input);

// Empty when output is what expected describes, else what differs.
std::string MatchOutput(TreeTest& tree, const std::string& expected,
                        const std::string& output);

// The lines of text, each ended by end, sorted: the walk's threads write in
// any order. A last line without its end is kept, marked "<no end>".
std::vector<std::string> SortedLines(const std::string& text,
                                     const std::string& end = LineEnd());

// Empty when the lines on standard error are those of expected, one per
// line end, in any order; else what differs. Expected takes the output's
// placeholders and {BARE:name}, a bare name as the program resolves it.
std::string MatchErrors(TreeTest& tree, const std::string& expected,
                        const std::string& errors);
std::string BareTarget(const std::string& name);

// Empty when errors is the one line of the note on folders passed over that
// names each of folders (three at most, "/"-ended, in any order), else what
// differs. {NOTE:rel} is that line for the one folder rel.
std::string MatchNote(TreeTest& tree, const std::vector<std::string>& folders,
                      const std::string& errors);

// Runs the program with args and no input.
struct Outcome;
Outcome Clear(TreeTest& tree, const std::vector<std::string>& args);

// Bytes with the unprintable ones escaped, for failure messages.
std::string Printable(const std::string& bytes);
