#include "removal/entry_search.h"

namespace {

// The attributes a search can pass over. Read-only and archive never
// exclude an entry.
constexpr sys::Dword kExcludable =
    sys::kAttributeHidden | sys::kAttributeSystem | sys::kAttributeVolumeLabel |
    sys::kAttributeDirectory;

bool SkipExcluded(SearchState& search) {
  while (search.handle && (search.entry.fileAttributes & search.exclusion))
    if (!sys::FindNextFileA(search.handle, search.entry)) CloseSearch(search);
  return search.handle != nullptr;
}

}  // namespace

bool OpenSearch(SearchState& search, const std::string& pattern,
                sys::Dword requested) {
  search.exclusion = ~requested & kExcludable;
  search.handle = sys::FindFirstFileA(pattern, search.entry);
  if (search.handle == sys::kInvalidHandleValue) search.handle = nullptr;
  return SkipExcluded(search);
}

bool NextEntry(SearchState& search) {
  if (!search.handle) return false;
  if (!sys::FindNextFileA(search.handle, search.entry)) {
    CloseSearch(search);
    return false;
  }
  return SkipExcluded(search);
}

void CloseSearch(SearchState& search) {
  if (search.handle) sys::FindClose(search.handle);
  search.handle = nullptr;
}
