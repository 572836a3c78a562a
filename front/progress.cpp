#include "front/progress.h"

#include <new>

namespace {

// Shown only after this, so that a short run stays as quiet as ever; and
// rewritten at most this often, so that the terminal costs the walk nothing.
constexpr auto kQuiet = std::chrono::seconds(1);
constexpr auto kRewrite = std::chrono::milliseconds(100);

}  // namespace

std::string GroupedDigits(std::uint64_t number) {
  std::string digits = std::to_string(number);
  // From the right, so that positions still to come do not shift: 1234567, 1234.567, 1.234.567.
  for (std::size_t at = digits.size(); at > 3;) {
    at -= 3;
    digits.insert(at, 1, '.');
  }
  return digits;
}

namespace {

// What follows the count of entries changed, and the count of failures.
struct KindTexts {
  const char* Changed;
  const char* Failed;
};

KindTexts TextsOf(RunKind kind) {
  switch (kind) {
    case RunKind::kLook:
      return {" mit Schreibschutz, nichts geändert", " nicht entfernbar"};
    case RunKind::kUndo: return {" Schreibschutz gesetzt", " nicht gesetzt"};
    case RunKind::kUndoLook:
      return {" ohne Schreibschutz, nichts geändert", " nicht setzbar"};
    case RunKind::kClear: break;
  }
  return {" Schreibschutz entfernt", " nicht entfernt"};
}

}  // namespace

std::string StatusText(const WalkCounts::Totals& totals, RunKind kind) {
  return GroupedDigits(totals.Entries) + " Einträge, " +
         GroupedDigits(totals.Cleared) + TextsOf(kind).Changed;
}

std::string ClosingText(const WalkCounts::Totals& totals,
                        std::uint64_t failures, double seconds, RunKind kind) {
  const auto tenths = static_cast<std::uint64_t>(seconds * 10 + 0.5);
  std::string text = StatusText(totals, kind);
  if (failures) text += ", " + GroupedDigits(failures) + TextsOf(kind).Failed;
  return text + ", in " + GroupedDigits(tenths / 10) + "," +
         std::to_string(tenths % 10) + " s";
}

Text PassedOverText(std::uint64_t folders,
                    const std::vector<std::string>& names,
                    const std::string& option) {
  Text text =
      GroupedDigits(folders) +
      (folders == 1 ? " versteckter oder System-Ordner nicht durchsucht"
                    : " versteckte oder System-Ordner nicht durchsucht");
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? " (" : ", ") + Shown(names[i]);
  if (!names.empty() && folders > names.size())
    text += " und " + GroupedDigits(folders - names.size()) + " weitere";
  if (!names.empty()) text += ")";
  return text + "; " + option + " durchsucht auch sie";
}

void Progress::Start() {
  if (!Show) return;
  Begin();
  Stopping = false;
  Ticker = std::thread([this] {
    try {
      std::unique_lock lock(Lock);
      // False after 100 ms without a stop, which ticks; Stop's notify ends the wait early.
      while (!Wake.wait_for(lock, kRewrite, [this] { return Stopping; }))
        Tick();
    } catch (const std::bad_alloc&) {
      // An exception leaving the thread's function would terminate the process.
      FailRun(kOutOfMemory);
    }
  });
}

void Progress::Stop() {
  // Makes a second Stop, or the destructor after one, do nothing.
  if (!Ticker.joinable()) return;
  {
    std::lock_guard lock(Lock);
    Stopping = true;
  }
  Wake.notify_one();
  // Joined before Finish, so that no tick can redraw the line once it is cleared.
  Ticker.join();
  Finish();
}

void Progress::Begin() { Started = Now(); }

void Progress::Tick() {
  const Clock::time_point now = Now();
  if (Walked + (now - Started) <= kQuiet) return;
  if (Shown && now - Drawn < kRewrite) return;
  Shown = true;
  Drawn = now;
  Terminal.Show(StatusText(Counts.Sum(), Kind));
}

void Progress::Finish() {
  Walked += Now() - Started;
  // Before a question or the pause, which stand on lines of their own; an
  // interrupted run leaves it standing, ended, to show how far it came.
  if (Shown && !RunStopping()) Terminal.Clear();
}

void Progress::End(std::uint64_t failures) {
  if (!Shown) return;
  const double seconds = std::chrono::duration<double>(Walked).count();
  Terminal.WriteLine(ClosingText(Counts.Sum(), failures, seconds, Kind));
}
