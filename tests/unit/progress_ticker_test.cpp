// The status line drawn tick by tick, in step with a clock of the test's
// own, on a terminal of its own: when it appears, how often it is drawn,
// how it fits the width, and what the closing line says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/progress.h"
#include "platform/platform.h"
#include "platform/utf8_encode.h"

namespace {

using namespace std::chrono_literals;

// Keeps every write, and shows what a terminal of that width would: "\r"
// returns to the line's start, a line end opens a new line.
class TestTerminal : public StatusTerminal {
 public:
  unsigned columns = 200;
  std::vector<std::string> writes;

  unsigned Columns() override { return columns; }
  void Write(const std::string& bytes, bool) override {
    writes.push_back(bytes);
  }

  // The lines shown, each without its trailing blanks.
  std::vector<std::string> Lines() const {
    std::vector<std::u32string> lines(1);
    std::size_t column = 0;
    for (const std::string& bytes : writes) {
      for (std::size_t at = 0; at < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        const std::size_t length = c < 0x80   ? 1
                                   : c < 0xE0 ? 2
                                   : c < 0xF0 ? 3
                                              : 4;
        char32_t code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
          code =
              (code << 6) | (static_cast<unsigned char>(bytes[at + k]) & 0x3F);
        at += length;
        if (code == U'\r') {
          column = 0;
        } else if (code == U'\n') {
          lines.emplace_back();
          column = 0;
        } else {
          std::u32string& line = lines.back();
          if (line.size() <= column) line.resize(column + 1, U' ');
          line[column++] = code;
        }
      }
    }
    std::vector<std::string> shown;
    for (const std::u32string& line : lines) {
      std::string text;
      for (char32_t c : line) sys::AppendUtf8(text, c);
      text.erase(text.find_last_not_of(' ') + 1);
      shown.push_back(text);
    }
    return shown;
  }
};

class ProgressTicker : public testing::Test {
 protected:
  void Count(std::uint64_t entries, std::uint64_t cleared) {
    WalkCounts::Slot::Add(counts.For(0).Entries, entries);
    WalkCounts::Slot::Add(counts.For(0).Cleared, cleared);
  }
  // Ticks every step until the clock has gone on by span; the number of
  // status lines drawn meanwhile.
  std::size_t TickFor(Progress::Clock::duration span,
                      Progress::Clock::duration step) {
    const std::size_t before = terminal.writes.size();
    for (const auto end = now + span; now < end;) {
      now += step;
      progress.Tick();
    }
    return terminal.writes.size() - before;
  }

  WalkCounts counts{1};
  TestTerminal terminal;
  Progress::Clock::time_point now;
  Progress progress{counts, true, terminal, [this] { return now; }};
};

TEST_F(ProgressTicker, FirstLineAppearsOnlyAfterASecond) {
  progress.Begin();
  Count(12, 3);
  EXPECT_EQ(TickFor(1000ms, 10ms), 0u);
  EXPECT_EQ(TickFor(10ms, 10ms), 1u);
  EXPECT_EQ(terminal.writes.back(),
            "\r12 Eintr\xC3\xA4ge, 3 Schreibschutz entfernt");
}

// A short walk says nothing, neither while it goes nor at the end.
TEST_F(ProgressTicker, ShortWalkDrawsNothing) {
  progress.Begin();
  TickFor(990ms, 10ms);
  progress.Finish();
  progress.End(0);
  EXPECT_TRUE(terminal.writes.empty());
}

// However often it ticks, at most ten lines a second, each with the
// counts of its moment.
TEST_F(ProgressTicker, DrawnAtMostTenTimesASecond) {
  progress.Begin();
  TickFor(1001ms, 1001ms);
  ASSERT_EQ(terminal.writes.size(), 1u);
  for (const auto step : {1ms, 7ms, 33ms, 99ms, 100ms}) {
    SCOPED_TRACE(step.count());
    const std::size_t drawn = TickFor(10s, step);
    EXPECT_LE(drawn, 100u);
    EXPECT_GE(drawn, 10s / (100ms + step));
  }
  EXPECT_EQ(TickFor(10s, 250ms), 40u);
  Count(1234, 1000);
  TickFor(250ms, 250ms);
  EXPECT_EQ(terminal.Lines().back(),
            "1.234 Eintr\xC3\xA4ge, 1.000 Schreibschutz entfernt");
}

// Cut to one character less than the width, counted in characters, not
// bytes; and a shorter line blanks out what is left of a longer one.
TEST_F(ProgressTicker, LineIsCutToTheWidth) {
  const struct {
    unsigned columns;
    const char* shown;
  } cases[] = {{200, "123.456 Eintr\xC3\xA4ge, 98.765 Schreibschutz entfernt"},
               {14, "123.456 Eintr"},
               {30, "123.456 Eintr\xC3\xA4ge, 98.765 Schr"},
               {2, "1"},
               {1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    TestTerminal narrow;
    narrow.columns = c.columns;
    Progress cut{counts, true, narrow, [this] { return now; }};
    Count(123456, 98765);
    cut.Begin();
    now += 1100ms;
    cut.Tick();
    EXPECT_EQ(narrow.Lines(), std::vector<std::string>{c.shown});
    counts = WalkCounts(1);
  }
  terminal.Show("a longer line");
  terminal.Show("short");
  EXPECT_EQ(terminal.writes.back(), "\rshort        ");
  EXPECT_EQ(terminal.Lines(), std::vector<std::string>{"short"});
}

// A window whose width changed may have reflowed the status line into
// two: it is left as it stands, and the next one starts a line below it,
// cut to the new width and padded for nothing of the old; so does the line
// that takes the status line's place at the end.
TEST_F(ProgressTicker, ChangedWidthStartsAFreshLine) {
  const std::string end(sys::kOutputLineEnd);
  const std::string whole =
      "123.456 Eintr\xC3\xA4ge, 98.765 Schreibschutz entfernt";
  const std::string cut = "123.456 Eintr\xC3\xA4ge, 98.765 Schr";
  Count(123456, 98765);
  progress.Begin();
  TickFor(1100ms, 1100ms);
  terminal.columns = 30;
  TickFor(100ms, 100ms);
  EXPECT_EQ(terminal.writes.back(), end + "\r" + cut);
  // At the same width again: in place.
  TickFor(100ms, 100ms);
  EXPECT_EQ(terminal.writes.back(), "\r" + cut);
  EXPECT_EQ(terminal.Lines(), (std::vector<std::string>{whole, cut}));
  terminal.columns = 200;
  progress.Finish();
  EXPECT_EQ(terminal.writes.back(), end);
  progress.End(8);
  EXPECT_EQ(terminal.Lines(),
            (std::vector<std::string>{
                whole, cut, whole + ", 8 nicht entfernt, in 1,3 s", ""}));
}

// The closing line stands in place of the status line and holds the
// counts and the time of every walk of the run, and only of the walks:
// the time between them, as for a question, is not counted.
TEST_F(ProgressTicker, ClosingLineHoldsEveryWalksCountsAndTime) {
  progress.Begin();
  Count(10, 4);
  TickFor(700ms, 100ms);
  progress.Finish();
  EXPECT_TRUE(terminal.writes.empty());
  now += 1h;
  progress.Begin();
  Count(5, 1);
  TickFor(1600ms, 100ms);
  progress.Finish();
  ASSERT_FALSE(terminal.writes.empty());
  EXPECT_EQ(terminal.Lines(), std::vector<std::string>{""});
  progress.End(0);
  const std::string end(sys::kOutputLineEnd);
  EXPECT_TRUE(terminal.writes.back().ends_with(
      "15 Eintr\xC3\xA4ge, 5 Schreibschutz entfernt, in 2,3 s" + end))
      << terminal.writes.back();
  EXPECT_EQ(terminal.Lines(),
            (std::vector<std::string>{
                "15 Eintr\xC3\xA4ge, 5 Schreibschutz entfernt, in 2,3 s", ""}));
}

// A line written while the status line is shown takes its place, and the
// next tick draws the status again below it.
TEST_F(ProgressTicker, LineWrittenMeanwhileTakesTheStatusPlace) {
  Count(7, 7);
  progress.Begin();
  TickFor(1100ms, 1100ms);
  terminal.WriteLine("a line");
  TickFor(100ms, 100ms);
  EXPECT_EQ(terminal.Lines(),
            (std::vector<std::string>{
                "a line", "7 Eintr\xC3\xA4ge, 7 Schreibschutz entfernt"}));
}

}  // namespace
