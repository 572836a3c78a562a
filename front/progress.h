// How a long run goes on, for the user at a terminal: a status line on
// standard error while the walks take longer than a second, a closing line
// after them, and a note on the folders passed over.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "removal/removal.h"

// 1234567 as German writes it: "1.234.567".
std::string GroupedDigits(std::uint64_t number);
// What a run does with the bits it counts: clears them, looks at them (L),
// sets them again (U), or looks at what it would set (U with L).
enum class RunKind { kClear, kLook, kUndo, kUndoLook };
// The status line for these counts; with the failure lines written and the
// seconds, the closing line.
std::string StatusText(const WalkCounts::Totals& totals,
                       RunKind kind = RunKind::kClear);
std::string ClosingText(const WalkCounts::Totals& totals,
                        std::uint64_t failures, double seconds,
                        RunKind kind = RunKind::kClear);
// The note on folders passed over, naming each of names, and how many more
// there were where names are fewer than the folders; option: how H is
// given.
Text PassedOverText(std::uint64_t folders,
                    const std::vector<std::string>& names,
                    const std::string& option);

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // counts: what the run's walks count in. show: the status line is
  // wanted, no echo running. The line is drawn on terminal by the time of
  // now.
  Progress(const WalkCounts& counts, bool show,
           StatusTerminal& terminal = ErrorTerminal(),
           std::function<Clock::time_point()> now = Clock::now,
           RunKind kind = RunKind::kClear)
      : Counts(counts), Show(show), Terminal(terminal), Now(now), Kind(kind) {}
  ~Progress() { Stop(); }
  // A walk begins, and ends; meanwhile a thread ticks every 100 ms.
  void Start();
  void Stop();
  // The same for a caller that ticks itself, in step with its clock.
  void Begin();
  void Tick();
  void Finish();
  // The closing line, where a status line was shown; failures: the
  // failure lines the run wrote.
  void End(std::uint64_t failures);

 private:
  const WalkCounts& Counts;
  const bool Show;
  StatusTerminal& Terminal;
  const std::function<Clock::time_point()> Now;
  const RunKind Kind;
  Clock::duration Walked{};  // by the walks before this one
  Clock::time_point Started;
  Clock::time_point Drawn;  // the status line last
  bool Shown = false;       // by a walk of this run
  std::mutex Lock;
  std::condition_variable Wake;
  bool Stopping = false;
  std::thread Ticker;
};
