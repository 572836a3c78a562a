// What a walk keeps of each folder it is in: one per level, as a chain from
// the folder being worked on up to the target.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "removal/removal.h"

struct WalkFolder {
  sys::HeldFolder* held = nullptr;  // null while closed to spare descriptors
  WalkFolder* parent = nullptr;     // null for the target
  std::string name;  // as listed; the target's whole path, delimiter ended
  sys::FolderId id;
  // Its listing gave "." (a root's gives none), through which it clears
  // itself; or a folder below it cleared it through "..".
  std::atomic<bool> listsItself = false;
  std::atomic<bool> clearedFromBelow = false;
  // Of a parallel walk: the tasks that still read or act from held, and
  // what keeps it alive: one share for them all, and one per folder below
  // it that is still alive.
  std::atomic<std::size_t> users = 0;
  std::atomic<std::size_t> refs = 0;
};

// Holds the folder path names as root, the start of a walk; false, with
// the report said, when it cannot be opened.
bool HoldRoot(WalkFolder& root, const std::string& path);

// The subfolder entry of parent opened as a folder of the walk, its parent
// parent; null, with any report said, when it is not to be entered as what
// it is now (gone, no folder any more, hidden or system).
std::unique_ptr<WalkFolder> OpenSubfolder(WalkFolder& parent,
                                          const sys::ListedEntry& entry);

// folder's path, ending in the delimiter: to show, never to reach it by.
std::string PathOf(const WalkFolder& folder);

// Whether a subfolder listed so is one the tree walk enters, as far as its
// listing tells; what it is opened as is checked again.
bool IsToEnter(const sys::ListedEntry& entry);

// Whether name is one that mask lists, as Windows matches: "*" any run,
// "?" any one character, and a "*.*" takes names without a dot too.
bool MatchesMask(const std::string& mask, const std::string& name);

// The reports of a listing that ended with code after read parts (0: it
// ended before its first part), and of a subfolder that could not be
// opened; nothing for what vanished or is no folder of the tree any more.
void ReportListingEnd(const WalkFolder& folder, sys::Dword code,
                      std::size_t partsRead);
void ReportNotOpened(const WalkFolder& parent, const sys::ListedEntry& entry,
                     sys::Dword code);

// The one-thread walk of the tree below root, holding at most mostHeld
// folders open at once (2 at least), root included. root stays its
// caller's, and is held again when the walk returns.
void WalkInOneThread(WalkFolder& root, const std::string& mask,
                     EntryAction action, bool tree, std::size_t mostHeld);

// The walk of the tree below root on threads threads.
void WalkInParallel(WalkFolder& root, const std::string& mask,
                    EntryAction action, bool tree, unsigned threads,
                    std::size_t mostHeld);
