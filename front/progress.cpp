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
  Text text =
      GroupedDigits(folders) +
      (folders == 1 ? " versteckter oder System-Ordner nicht durchsucht"
                    : " versteckte oder System-Ordner nicht durchsucht");
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? " (" : ", ") + Shown(names[i]);
  if (!names.empty()) text += ")";
  return text + "; " + option + " durchsucht auch sie";
}

void Progress::Start() {
  if (!show_) return;
  Begin();
  stopping_ = false;
  ticker_ = std::thread([this] {
    try {
      std::unique_lock lock(lock_);
      while (!wake_.wait_for(lock, kRewrite, [this] { return stopping_; }))
        Tick();
    } catch (const std::bad_alloc&) {
      FailRun(kOutOfMemory);
    }
  });
}

void Progress::Stop() {
  if (!ticker_.joinable()) return;
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  ticker_.join();
  Finish();
}

void Progress::Begin() { started_ = now_(); }

void Progress::Tick() {
  const Clock::time_point now = now_();
  if (walked_ + (now - started_) <= kQuiet) return;
  if (shown_ && now - drawn_ < kRewrite) return;
  shown_ = true;
  drawn_ = now;
  terminal_.Show(StatusText(counts_.Sum()));
}

void Progress::Finish() {
  walked_ += now_() - started_;
  // Before a question or the pause, which stand on lines of their own.
  if (shown_) terminal_.Clear();
}

void Progress::End() {
  if (!shown_) return;
  const double seconds = std::chrono::duration<double>(walked_).count();
  terminal_.WriteLine(ClosingText(counts_.Sum(), seconds));
}
