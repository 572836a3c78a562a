#include "removal/entry_search.h"

namespace {

// The attributes a search can pass over. Read-only and archive never
// exclude an entry.
constexpr sys::Dword kExcludable =
    sys::kAttributeHidden | sys::kAttributeSystem | sys::kAttributeVolumeLabel |
    sys::kAttributeDirectory;

// A folder that is gone, or was swapped for a file or a link, is no folder
// of the tree to list; an empty listing is none to report either.
bool NothingToList(sys::Dword code) {
  return code == sys::kErrorFileNotFound || code == sys::kErrorPathNotFound ||
         code == sys::kErrorNoMoreFiles || code == sys::kErrorDirectory;
}

// Right after the call that ended the listing, which left its code.
void NoteWhyEnded(SearchState& search) {
  sys::Dword code = sys::GetLastError();
  if (!NothingToList(code)) search.failure = code;
}

void EndListing(SearchState& search) {
  NoteWhyEnded(search);
  CloseSearch(search);
}

bool SkipExcluded(SearchState& search) {
  while (search.handle && (search.entry.fileAttributes & search.exclusion))
    if (!sys::FindNextFileA(search.handle, search.entry)) EndListing(search);
  return search.handle != nullptr;
}

}  // namespace

bool OpenSearch(SearchState& search, const std::string& pattern,
                sys::Dword requested) {
  search.exclusion = ~requested & kExcludable;
  search.failure = 0;
  search.handle = sys::FindFirstFileA(pattern, search.entry);
  search.opened = search.handle != sys::kInvalidHandleValue;
  if (!search.opened) {
    search.handle = nullptr;
    NoteWhyEnded(search);
    return false;
  }
  return SkipExcluded(search);
}

bool NextEntry(SearchState& search) {
  if (!search.handle) return false;
  if (!sys::FindNextFileA(search.handle, search.entry)) {
    EndListing(search);
    return false;
  }
  return SkipExcluded(search);
}

void CloseSearch(SearchState& search) {
  if (search.handle) sys::FindClose(search.handle);
  search.handle = nullptr;
}
