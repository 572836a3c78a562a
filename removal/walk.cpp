#include "console/console.h"
#include "front/texts.h"
#include "removal/entry_search.h"
#include "removal/removal.h"

namespace {

// Says why a listing could not be read, or not to its end.
void ReportListing(const SearchState& search, const std::string& folder) {
  if (search.failure == 0) return;
  ReportFailure(search.opened ? kFolderNotReadToEnd : kFolderNotRead, folder,
                search.failure);
}

// ForEachEntry; false when the folder could not be listed at all, so that
// the tree walk does not try (and report) it a second time.
bool ListFolder(const std::string& folder, const std::string& mask,
                EntryAction action) {
  SearchState search;
  for (bool more = OpenSearch(search, folder + mask, kRequestAll); more;
       more = NextEntry(search))
    action(folder, search.entry.fileName);
  CloseSearch(search);
  ReportListing(search, folder);
  return search.opened;
}

// folder is one path for the whole walk, grown by a name on the way down and
// cut back on the way up: a deep tree then holds its path once, not once
// per level, and memory grows with its depth rather than its square.
void WalkTree(std::string& folder, const std::string& mask,
              EntryAction action) {
  if (!ListFolder(folder, mask, action)) return;
  SearchState search;
  for (bool more = OpenSearch(search, folder + "*.*", kRequestDirectories);
       more; more = NextEntry(search)) {
    const sys::FindData& entry = search.entry;
    bool enter = (entry.fileAttributes & sys::kAttributeDirectory) &&
                 !(entry.fileAttributes & sys::kAttributeReparsePoint) &&
                 entry.fileName[0] != '.';
    if (!enter) continue;
    const std::size_t length = folder.size();
    folder += entry.fileName;
    folder += sys::kPathDelimiter;
    WalkTree(folder, mask, action);
    folder.resize(length);
  }
  CloseSearch(search);
  ReportListing(search, folder);
}

}  // namespace

void ForEachEntry(const std::string& folder, const std::string& mask,
                  EntryAction action) {
  ListFolder(folder, mask, action);
}

void ForEachEntryInTree(const std::string& folder, const std::string& mask,
                        EntryAction action) {
  std::string path = folder;
  WalkTree(path, mask, action);
}
