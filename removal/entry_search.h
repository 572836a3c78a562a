// A folder listing that passes over every entry carrying an attribute the
// caller did not ask for (of hidden, system and volume label).
#pragma once

#include <string>

#include "platform/platform.h"

inline constexpr sys::Dword kRequestAll = 0x3F;
inline constexpr sys::Dword kRequestDirectories = sys::kAttributeDirectory;

struct SearchState {
  sys::Handle handle = nullptr;  // nullptr once the listing has ended
  sys::Dword exclusion = 0;
  sys::FindData entry;
  // Why the listing ended, when that was no regular end: 0 for the end of
  // the listing, and for a folder that is gone or no folder any more.
  sys::Dword failure = 0;
  bool opened = false;  // whether a first entry was read at all
};

// Each returns whether search.entry now holds an entry; a listing that ends
// is closed at once.
bool OpenSearch(SearchState& search, const std::string& pattern,
                sys::Dword requested);
bool NextEntry(SearchState& search);
void CloseSearch(SearchState& search);
