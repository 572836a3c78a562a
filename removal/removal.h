// Clearing the read-only attribute of one entry, and the walks that do it for
// every entry of a folder.
//
// A walk holds the folders it works in open and reaches every entry
// relative to the folder that listed it, so that no folder on the way can
// be swapped for a link meanwhile; a path is built only to show it.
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
//
// Threads: without the echo a walk shares its folders, and the reads of a
// big folder's listing, among the processors; with it, one thread walks in
// the echo's order.
#pragma once

#include <string>

#include "platform/platform.h"

struct WalkFolder;  // a folder a walk holds; see removal/walk_folder.h

// The per-entry action of the walks: entry, as folder's listing gave it.
using EntryAction = void (*)(WalkFolder& folder, const sys::ListedEntry& entry);

// path with the platform's delimiter at its end; an empty path stays empty.
std::string EnsureTrailingBackslash(const std::string& path);

// Calls action for every entry of folder whose name matches mask ("*.*":
// every name), "." and ".." included where the platform lists them. folder
// ends in the delimiter.
void ForEachEntry(const std::string& folder, const std::string& mask,
                  EntryAction action);

// ForEachEntry on folder and on every subfolder below it that is not
// hidden, system, a link, or named with a leading ".": all of a folder's
// entries before any of its subfolders when walked in one thread.
void ForEachEntryInTree(const std::string& folder, const std::string& mask,
                        EntryAction action);

// Echoes " " + name when Verbose is set (control characters shown as "?"),
// then clears the entry's read-only bit, leaving every other bit as it is;
// a link is not written.
void ClearReadOnly(WalkFolder& folder, const sys::ListedEntry& entry);
// The same for a file the user named, by its whole path.
void ClearReadOnly(const std::string& path);
