// Undoing a run from its list of changes: the read-only bit set again for
// each entry listed, and nothing else.
#include <string>

#include "console/console.h"
#include "platform/platform.h"
#include "removal/removal.h"
#include "removal/texts.h"
#include "removal/walk_folder.h"

// Turns a list of changes back into paths and handles them one by one in list order. UndoList
// reads the whole list, and CutList either flags it as UTF-16 or returns its lines without their
// ends. Each line then goes to sys::SetReadOnlyOfListed, whose result decides what is counted,
// listed or reported; an entry that fails doesn't keep the later ones from their turn.
ListLines CutList(std::string_view bytes, bool crLf) {
  ListLines list;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const bool nul = bytes.find('\0') != std::string_view::npos;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
      (crLf && nul)) {
    list.Utf16 = true;
    return list;
  }
  // One NUL anywhere makes NUL the only separator, so a newline inside a name stays part of it:
  // "a\nb\0c\0" gives "a\nb" and "c".
  const char end = nul ? '\0' : '\n';
  while (!bytes.empty()) {
    std::size_t at = bytes.find(end);
    const bool ended = at != std::string_view::npos;
    std::string_view line = bytes.substr(0, ended ? at : bytes.size());
    if (crLf && line.ends_with('\r')) line.remove_suffix(1);
    list.Lines.emplace_back(line);
    // A last line without its end still counts, and a final end adds no empty line: "a\nb" and
    // "a\nb\n" both give two.
    bytes.remove_prefix(ended ? at + 1 : bytes.size());
  }
  return list;
}

void UndoList(const std::string& path, const std::string& name,
              const UndoOptions& options) {
  std::string bytes;
  if (!sys::ReadWholeFile(path, bytes)) {
    const sys::Dword code = sys::GetLastError();
    ReportFailure(kListNotRead, name, code);
    return;
  }
  ListLines list = CutList(bytes, sys::kListLinesEndInCrLf);
  // The lines are copies, so the buffer can go before the loop instead of staying in memory beside
  // them.
  bytes.clear();
  bytes.shrink_to_fit();
  if (list.Utf16) {
    ReportFailureLine(kListUtf16 + Shown(name));
    return;
  }
  WalkCounts uncounted(1);
  WalkCounts::Slot& slot =
      (options.Counts ? *options.Counts : uncounted).For(0);
  // A run that is to stop sets no bit more, as a walk does.
  for (std::size_t i = 0; i < list.Lines.size() && !RunStopping(); ++i) {
    const std::string& line = list.Lines[i];
    if (options.Echo) EchoName(line);
    const sys::Restored restored =
        sys::SetReadOnlyOfListed(line, options.Write);
    // Entries that are gone or failed count too; only a line refused as no absolute path doesn't.
    if (restored != sys::Restored::kNotAbsolute)
      WalkCounts::Slot::Add(slot.Entries, 1);
    switch (restored) {
      case sys::Restored::kSet:
        WalkCounts::Slot::Add(slot.Cleared, 1);
        if (options.ListChanges) ListChange(line);
        break;
      case sys::Restored::kAlreadyReadOnly: break;
      case sys::Restored::kLink:
        ReportFailureLine(kNowLink + Shown(line));
        break;
      case sys::Restored::kGone:
        ReportFailure(kNotSet, line, sys::kErrorFileNotFound);
        break;
      case sys::Restored::kNowFolder:
        ReportFailureLine(kNowFolder + Shown(line));
        break;
      case sys::Restored::kNowFile:
        ReportFailureLine(kNowFile + Shown(line));
        break;
      case sys::Restored::kNotAbsolute:
        ReportFailureLine(kLine + std::to_string(i + 1) + kNotAbsolute +
                          Shown(name));
        break;
      case sys::Restored::kFailed: {
        const sys::Dword code = sys::GetLastError();
        ReportFailure(kNotSet, line, code);
        break;
      }
    }
  }
}
