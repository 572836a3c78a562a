// Clearing the read-only attribute of one entry, and the walks that do it for
// every entry of a folder.
//
// Links: a link named as the target is followed to what it names, a file
// as well as a folder, since the user named it; the tree walk never
// descends into an entry that is a link or junction, so a link cannot make
// the walk loop or leave the tree, and a link entry is echoed but not
// changed, so neither is what it points to.
//
// Failures: what could not be changed or listed is reported on standard
// error, one line each, and the walk goes on. An entry or folder that
// vanished meanwhile, and what is left alone by design (links, the
// contents of hidden, system and dot folders), is no failure.
#pragma once

#include <string>

// The per-entry action of the walks.
using EntryAction = void (*)(const std::string& folder,
                             const std::string& name);

// path with the platform's delimiter at its end; an empty path stays empty.
std::string EnsureTrailingBackslash(const std::string& path);

// Calls action(folder, name) for every entry that folder + mask lists, "."
// and ".." included where the platform lists them. folder is empty or ends
// in the delimiter.
void ForEachEntry(const std::string& folder, const std::string& mask,
                  EntryAction action);

// ForEachEntry on folder, then depth first on every subfolder that is not
// hidden, system, a link, or named with a leading ".".
void ForEachEntryInTree(const std::string& folder, const std::string& mask,
                        EntryAction action);

// Echoes " " + name when Verbose is set (control characters shown as "?"),
// then clears the read-only bit of folder + name and writes every other bit
// back as read; a link is not written.
void ClearReadOnly(const std::string& folder, const std::string& name);
