#include "front/run_main.h"

#include <optional>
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
  const std::string given = ParamOrDefault(1, "");
  const std::optional<std::string> resolved =
      ResolveTarget(given, Param(0), sys::kBareNameBesideExecutable,
                    sys::kFolderDelimiters, sys::GetDbcsLeadBytes());
  // A target that cannot be resolved is one that does not exist.
  const std::string target = resolved.value_or(given);
  TheSwitches = Switches{};
  TheSwitches.HelpRequested = resolved && (target.empty() || target[0] == '*');
  std::vector<std::string> later;
  for (std::size_t i = 2; i <= ParamCount(); ++i) later.push_back(Param(i));
  ReadOptions(later, sys::kOptionChar, TheSwitches);

  if (TheSwitches.HelpRequested) {
    ShowHelp();
  } else {
    if (TheSwitches.Ask && !Confirmed(target)) return;
    if (resolved) ClearTarget(target);
  }
  if (TheSwitches.HelpRequested || TheSwitches.Wait) {
    NewLineWriteOem(kPausePrompt);
    WaitForReturn();
  }
}
