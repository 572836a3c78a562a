#include "front/run_main.h"

#include <optional>
#include <vector>

#include "console/console.h"
#include "front/command_line.h"
#include "front/parameters.h"
#include "front/progress.h"
#include "front/refusals.h"
#include "front/switches.h"
#include "front/texts.h"
#include "platform/platform.h"
#include "removal/removal.h"
#include "removal/texts.h"

namespace {

void ShowHelp() {
  for (const std::string& line : HelpLines()) WriteOemLine(line);
}

bool Confirmed(const std::string& target, bool undo) {
  // After an earlier target's echo, the question starts a line of its own.
  EndOpenLine();
  if (undo) {
    WriteOemLine(kUndoQuestionStart + Shown(target));
    WriteOem(kUndoQuestionPrompt);
  } else {
    WriteOemLine(kQuestionStart + Shown(target) + kQuestionEnd);
    WriteOem(kQuestionPrompt);
  }
  return UpperCaseAscii(ReadAnswer()) == kYes;
}

RunKind KindOf(const Switches& switches) {
  if (switches.Undo)
    return switches.ListOnly ? RunKind::kUndoLook : RunKind::kUndo;
  return switches.ListOnly ? RunKind::kLook : RunKind::kClear;
}

std::optional<std::string> Resolved(const std::string& given) {
  return ResolveTarget(given, ExecutablePath(), sys::kBareNameBesideExecutable,
                       sys::kFolderDelimiters, sys::DoubleByteLeadBytes());
}

// What the walks of one run share. ListOnConsole: the list of changes
// shows on a console, and is its own progress, as the echo is.
struct Walks {
  Walks(const Switches& chosen, bool listOnConsole)
      : Chosen(chosen), ListOnConsole(listOnConsole) {}
  const Switches& Chosen;
  bool ListOnConsole;
  WalkCounts Counts{sys::WalkThreads()};
  Progress StatusLine{Counts, !Chosen.Verbose && !ListOnConsole,
                      ErrorTerminal(), Progress::Clock::now, KindOf(Chosen)};
  // Where the run only looks (L), what it would have cleared so far.
  LookedAt Seen;
  LookedAt* Look = Chosen.ListOnly ? &Seen : nullptr;
};

// given: the list as the user named it, resolved where it is a file.
void UndoTarget(const std::string& given,
                const std::optional<std::string>& resolved, Walks& walks) {
  if (!resolved) {
    ReportFailure(kTargetUnreachable, given, sys::kErrorFileNotFound);
    return;
  }
  const Switches& switches = walks.Chosen;
  UndoOptions options;
  options.Echo = switches.Verbose;
  options.Write = !switches.ListOnly;
  options.ListChanges = switches.Changes;
  options.Counts = &walks.Counts;
  // "-" is standard input on POSIX, where options may stand anywhere.
  const bool input = sys::kOptionsAnywhere && given == "-";
  walks.StatusLine.Start();
  UndoList(input ? std::string() : *resolved, input ? given : *resolved,
           options);
  walks.StatusLine.Stop();
}

// look: what the target was when it was checked and asked about; only
// what still is that is worked on.
void ClearTarget(const std::string& given,
                 const std::optional<std::string>& resolved,
                 const sys::TargetLook& look, Walks& walks) {
  const Switches& switches = walks.Chosen;
  // A target that cannot be resolved is one that does not exist.
  if (!resolved) {
    ReportFailure(kTargetUnreachable, given, sys::kErrorFileNotFound);
    return;
  }
  const std::string& target = *resolved;
  if (look.Attributes == sys::kInvalidFileAttributes) {
    ReportFailure(kTargetUnreachable, target, look.Failure);
    return;
  }
  // The run's own thread counts the targets, in the slot it walks with.
  WalkCounts::Slot& own = walks.Counts.For(0);
  WalkCounts::Slot::Add(own.Entries, 1);
  // A list is read back elsewhere, by other programs: each line names its
  // entry by the whole path, in the form a program takes literally.
  const sys::ListedTarget listed =
      switches.Changes ? sys::ListedPaths(target, !walks.ListOnConsole)
                       : sys::ListedTarget{};
  if (look.Attributes & sys::kAttributeDirectory) {
    WalkOptions options;
    options.EnterHidden = switches.Hidden;
    options.Echo = switches.Verbose;
    options.Threads = walks.Counts.Slots();
    options.Counts = &walks.Counts;
    options.Looked = look.Id;
    options.LookedParent = look.Parent;
    options.ListChanges = switches.Changes;
    options.ListedAs = EnsureTrailingBackslash(listed.Path);
    options.ListedParent = listed.Parent;
    std::string folder = EnsureTrailingBackslash(target);
    options.Look = walks.Look;
    walks.StatusLine.Start();
    if (switches.NoSubDir)
      ForEachEntry(folder, ClearReadOnly, options);
    else
      ForEachEntryInTree(folder, ClearReadOnly, options);
    walks.StatusLine.Stop();
  } else if (ClearReadOnly(target, switches.Verbose, look.Id, listed.Path,
                           walks.Look) == sys::Outcome::kCleared) {
    WalkCounts::Slot::Add(own.Cleared, 1);
  }
}

}  // namespace

void RunMain() {
  // However the run ends, its list holds all it changed.
  StopRunOnInterrupt();
  // A line that cannot be read plainly names no target for sure.
  if (RefuseUnreadableCommandLine()) {
    if (sys::ConsoleIsOwnAlone()) {
      NewLineWriteOem(kPausePrompt);
      WaitForReturn();
    }
    return;
  }
  Request request =
      ReadCommandLine(Parameters(), sys::kOptionChar, sys::kOptionsAnywhere);
  switch (request.Purpose) {
    case Request::Kind::Help:
      for (const std::string& line : UsageLines()) WriteOemLine(line);
      return;
    case Request::Kind::Version: WriteOemLine(VersionLine()); return;
    case Request::Kind::UnknownOption:
      ReportFailureLine(kUnknownOption + Shown(request.UnknownOption));
      return;
    case Request::Kind::NoTarget: ReportFailureLine(kNoTarget); return;
    case Request::Kind::NotWithUndo:
      ReportFailureLine(kNotWithUndo + Shown(request.UnknownOption));
      return;
    case Request::Kind::Run: break;
  }
  Switches& switches = request.Chosen;
  // What L writes is the list C would: with C or without it.
  if (switches.ListOnly) switches.Changes = true;
  // Nothing would be changed: there is nothing to ask about.
  if (switches.ListOnly) switches.Ask = false;
  std::vector<std::optional<std::string>> resolved;
  for (const std::string& given : request.Targets)
    resolved.push_back(Resolved(given));
  // Windows: help is decided by the first target, as resolved, a bare "*"
  // beside the executable naming a file that cannot exist. On POSIX a
  // target that begins with "*" is a glob that matched nothing, and a
  // mistake to be said as one.
  if (resolved.empty() || (!sys::kOptionsAnywhere && resolved[0] &&
                           !resolved[0]->empty() && (*resolved[0])[0] == '*'))
    switches.HelpRequested = true;

  // A list that cannot be written is refused before any target is looked
  // at, so that nothing is changed that no list would hold.
  if (!switches.HelpRequested) CheckListOutput(switches.Changes);
  // Each target is looked at once, here, before anything is done: the root
  // refusal and the walk or clear go by that one look, and what is walked
  // or cleared must still be what it saw, so that a target renamed or
  // swapped meanwhile, even for "/", is said to be swapped and left alone.
  std::vector<sys::TargetLook> looks(resolved.size());
  if (!switches.HelpRequested && !switches.Undo)
    for (std::size_t i = 0; i < resolved.size(); ++i)
      if (resolved[i]) looks[i] = sys::LookAtTarget(*resolved[i]);

  bool noteShown = false;
  if (switches.HelpRequested) {
    ShowHelp();
  } else if (!switches.Undo && RefuseRootWalks(resolved, looks, switches)) {
    // Nothing is done; the pause below still keeps the lines readable.
  } else {
    bool anyDone = false;
    const bool listOnConsole =
        switches.Changes &&
        StartChangeList(switches.NulEnded, switches.ListOnly);
    Walks walks{switches, listOnConsole};
    for (std::size_t i = 0; i < resolved.size(); ++i) {
      EndRunIfStopping();
      const std::string& given = request.Targets[i];
      // POSIX: a script's empty variable, which names nothing to look at.
      if (given.empty()) {
        ReportFailureLine(kEmptyTarget);
        anyDone = true;
        continue;
      }
      if (switches.Undo) {
        if (switches.Ask && !Confirmed(resolved[i].value_or(given), true))
          continue;
        anyDone = true;
        UndoTarget(given, resolved[i], walks);
        continue;
      }
      if (switches.Ask && !Confirmed(resolved[i].value_or(given), false))
        continue;
      anyDone = true;
      ClearTarget(given, resolved[i], looks[i], walks);
    }
    EndRunIfStopping();
    walks.StatusLine.End(FailuresReported());
    const std::uint64_t passedOver = walks.Counts.Sum().PassedOver;
    // Also for a file or a pipe: a cron job's log shows what was left.
    noteShown = passedOver && WriteNoteLine(PassedOverText(
                                  passedOver, walks.Counts.PassedOverNames(),
                                  std::string(1, sys::kOptionChar) + "H"));
    // Every target declined: the run ends as the user asked, at once.
    if (!anyDone) return;
  }
  // A window that closes with the program would take the failure lines,
  // and the note, with it before they could be read.
  if (switches.HelpRequested || switches.Wait ||
      ((AnyFailureReported() || noteShown) && sys::ConsoleIsOwnAlone())) {
    NewLineWriteOem(kPausePrompt);
    WaitForReturn();
  }
}
