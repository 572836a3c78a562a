#include "front/progress.h"

#include <new>

#include "console/console.h"

namespace {

// Shown only after this, so that a short run stays as quiet as ever; and
// rewritten at most this often, so that the terminal costs the walk nothing.
constexpr auto kQuiet = std::chrono::seconds(1);
constexpr auto kRewrite = std::chrono::milliseconds(100);

}  // namespace

std::string GroupedDigits(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3;) {
    at -= 3;
    digits.insert(at, 1, '.');
  }
  return digits;
}

std::string StatusText(const WalkCounts::Totals& totals) {
  return GroupedDigits(totals.entries) + " Einträge, " +
         GroupedDigits(totals.cleared) + " Schreibschutz entfernt";
}

std::string ClosingText(const WalkCounts::Totals& totals, double seconds) {
  const auto tenths = static_cast<std::uint64_t>(seconds * 10 + 0.5);
  return StatusText(totals) + ", in " + GroupedDigits(tenths / 10) + "," +
         std::to_string(tenths % 10) + " s";
}

Text PassedOverText(std::uint64_t folders,
                    const std::vector<std::string>& names,
                    const std::string& option) {
  Text text = GroupedDigits(folders) +
              (folders == 1 ? " versteckter oder System-Ordner nicht durchsucht"
                            : " versteckte oder System-Ordner nicht durchsucht");
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? " (" : ", ") + Shown(names[i]);
  if (!names.empty()) text += ")";
  return text + "; " + option + " durchsucht auch sie";
}

void Progress::Start() {
  if (!show_) return;
  started_ = Clock::now();
  stopping_ = false;
  ticker_ = std::thread([this] { Tick(); });
}

void Progress::Stop() {
  if (!ticker_.joinable()) return;
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  ticker_.join();
  walked_ += Clock::now() - started_;
  // Before a question or the pause, which stand on lines of their own.
  if (shown_) ClearStatus();
}

void Progress::End() {
  if (!shown_) return;
  const double seconds = std::chrono::duration<double>(walked_).count();
  WriteNoteLine(ClosingText(counts_.Sum(), seconds));
}

void Progress::Tick() {
  try {
    std::unique_lock lock(lock_);
    while (!wake_.wait_for(lock, kRewrite, [this] { return stopping_; })) {
      if (walked_ + (Clock::now() - started_) <= kQuiet) continue;
      shown_ = true;
      ShowStatus(StatusText(counts_.Sum()));
    }
  } catch (const std::bad_alloc&) {
    FailRun(kOutOfMemory);
  }
}
