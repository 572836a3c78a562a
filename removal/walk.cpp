#include "removal/entry_search.h"
#include "removal/removal.h"

void ForEachEntry(const std::string& folder, const std::string& mask,
                  EntryAction action) {
  SearchState search;
  for (bool more = OpenSearch(search, folder + mask, kRequestAll); more;
       more = NextEntry(search))
    action(folder, search.entry.fileName);
  CloseSearch(search);
}

void ForEachEntryInTree(const std::string& folder, const std::string& mask,
                        EntryAction action) {
  ForEachEntry(folder, mask, action);
  SearchState search;
  for (bool more = OpenSearch(search, folder + "*.*", kRequestDirectories);
       more; more = NextEntry(search)) {
    const sys::FindData& entry = search.entry;
    bool enter = (entry.fileAttributes & sys::kAttributeDirectory) &&
                 !(entry.fileAttributes & sys::kAttributeReparsePoint) &&
                 entry.fileName[0] != '.';
    if (enter)
      ForEachEntryInTree(folder + entry.fileName + sys::kPathDelimiter, mask,
                         action);
  }
  CloseSearch(search);
}
