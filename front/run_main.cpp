#include "front/run_main.h"

#include <vector>

#include "console/console.h"
#include "front/command_line.h"
#include "front/parameters.h"
#include "front/switches.h"
#include "front/texts.h"
#include "platform/platform.h"
#include "removal/removal.h"

namespace {

void ShowHelp() {
  for (const std::string& line : HelpLines()) WriteOemLine(line);
}

// A bare name is looked for beside the executable, not in the current
// folder.
std::string ResolveTarget() {
  std::string target = ParamOrDefault(1, "");
  const std::bitset<256> leadBytes = sys::GetDbcsLeadBytes();
  if (!target.empty() &&
      FolderPart(target, sys::kFolderDelimiters, leadBytes).empty())
    target = FolderPart(Param(0), sys::kFolderDelimiters, leadBytes) + target;
  return target;
}

bool Confirmed(const std::string& target) {
  WriteOemLine(kQuestionStart + target + kQuestionEnd);
  WriteOem(kQuestionPrompt);
  return UpperCaseAscii(ReadAnswer()) == kYes;
}

void ClearTarget(const std::string& target) {
  // A target that cannot be read has every bit set, so it goes down the
  // folder branch and the walk finds nothing.
  if (sys::GetFileAttributesA(target) & sys::kAttributeDirectory) {
    std::string folder = EnsureTrailingBackslash(target);
    if (TheSwitches.NoSubDir)
      ForEachEntry(folder, "*.*", ClearReadOnly);
    else
      ForEachEntryInTree(folder, "*.*", ClearReadOnly);
  } else {
    ClearReadOnly("", target);
  }
}

}  // namespace

void RunMain() {
  const std::string target = ResolveTarget();
  TheSwitches = Switches{};
  TheSwitches.HelpRequested = target.empty() || target[0] == '*';
  std::vector<std::string> later;
  for (std::size_t i = 2; i <= ParamCount(); ++i) later.push_back(Param(i));
  ReadOptions(later, sys::kOptionChar, TheSwitches);

  if (TheSwitches.HelpRequested) {
    ShowHelp();
  } else {
    if (TheSwitches.Ask && !Confirmed(target)) return;
    ClearTarget(target);
  }
  if (TheSwitches.HelpRequested || TheSwitches.Wait) {
    NewLineWriteOem(kPausePrompt);
    WaitForReturn();
  }
}
