/*
 * Pins the exact German wording of the lines a run reports about itself, with counts and times
 * given by hand so that no walk runs. The status line holds the counts alone; the closing line
 * adds the failures, if any, and the time. The note on passed-over folders is a Text, its bytes
 * kept together with the ranges of the names in them.
 */
#include <gtest/gtest.h>

#include "front/progress.h"

namespace {

TEST(ProgressText, DigitsAreGroupedAsGermanDoes) {
  // 999 and 1000 lie on either side of the first point; the last number is the largest a uint64_t
  // holds, seven groups with six points.
  const struct {
    std::uint64_t number;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1.000"},
               {123456, "123.456"},
               {1234567, "1.234.567"},
               {18446744073709551615u, "18.446.744.073.709.551.615"}};
  for (const auto& c : cases) EXPECT_EQ(GroupedDigits(c.number), c.text);
}

TEST(ProgressText, LinesNameTheCountsAndTheTime) {
  WalkCounts::Totals totals;
  totals.Entries = 123456;
  totals.Cleared = 98765;
  EXPECT_EQ(StatusText(totals),
            "123.456 Einträge, 98.765 Schreibschutz entfernt");
  // 61.25 is exact in binary, a true tie between 61,2 and 61,3: it must go up, where rounding ties
  // to even would give 61,2.
  EXPECT_EQ(ClosingText(totals, 0, 61.25),
            "123.456 Einträge, 98.765 Schreibschutz entfernt, in 61,3 s");
  EXPECT_EQ(ClosingText(totals, 0, 1.04),
            "123.456 Einträge, 98.765 Schreibschutz entfernt, in 1,0 s");
  // The failures only when there were any.
  EXPECT_EQ(ClosingText(totals, 8, 5.1),
            "123.456 Einträge, 98.765 Schreibschutz entfernt, 8 nicht "
            "entfernt, in 5,1 s");
  EXPECT_EQ(ClosingText(totals, 1234, 5.1),
            "123.456 Einträge, 98.765 Schreibschutz entfernt, 1.234 nicht "
            "entfernt, in 5,1 s");
  // With no names given, the brackets go too.
  EXPECT_EQ(PassedOverText(1200, {}, "-H").bytes(),
            "1.200 versteckte oder System-Ordner nicht durchsucht; -H "
            "durchsucht auch sie");
}

// L and U say what their counts are: nothing changed by L, bits set by U.
TEST(ProgressText, LinesOfLookAndUndoSayWhatWasCounted) {
  WalkCounts::Totals totals;
  totals.Entries = 1200;
  totals.Cleared = 7;
  EXPECT_EQ(StatusText(totals, RunKind::kLook),
            "1.200 Einträge, 7 mit Schreibschutz, nichts geändert");
  EXPECT_EQ(ClosingText(totals, 0, 2.0, RunKind::kLook),
            "1.200 Einträge, 7 mit Schreibschutz, nichts geändert, in 2,0 s");
  EXPECT_EQ(ClosingText(totals, 2, 2.0, RunKind::kLook),
            "1.200 Einträge, 7 mit Schreibschutz, nichts geändert, 2 nicht "
            "entfernbar, in 2,0 s");
  // The word for failures follows the kind of run: "nicht entfernt", "nicht entfernbar" for a
  // look, "nicht gesetzt" here.
  EXPECT_EQ(ClosingText(totals, 3, 0.5, RunKind::kUndo),
            "1.200 Einträge, 7 Schreibschutz gesetzt, 3 nicht gesetzt, in "
            "0,5 s");
  EXPECT_EQ(ClosingText(totals, 0, 0.5, RunKind::kUndoLook),
            "1.200 Einträge, 7 ohne Schreibschutz, nichts geändert, in 0,5 s");
}

// The note names a few folders, each shown as every name is shown.
TEST(ProgressText, NoteNamesTheFewFoldersPassedOver) {
  // A count of one takes the singular.
  EXPECT_EQ(PassedOverText(1, {"D:\\B\\AppData\\"}, "/H").bytes(),
            "1 versteckter oder System-Ordner nicht durchsucht "
            "(D:\\B\\AppData\\); /H durchsucht auch sie");
  const Text note =
      PassedOverText(3, {"/b/.config/", "/b/.x\ay/", "/b/.z/"}, "-H");
  EXPECT_EQ(note.bytes(),
            "3 versteckte oder System-Ordner nicht durchsucht (/b/.config/, "
            "/b/.x\ay/, /b/.z/); -H durchsucht auch sie");
  // Of more, three, and how many besides.
  EXPECT_EQ(PassedOverText(1008, {"a/", "b/", "c/"}, "-H").bytes(),
            "1.008 versteckte oder System-Ordner nicht durchsucht (a/, b/, c/ "
            "und 1.005 weitere); -H durchsucht auch sie");
  // Each name marked for the filter of control characters, and only they.
  ASSERT_EQ(note.names().size(), 3u);
  // Byte offsets, the end exclusive: the second name starts at 63, after "/b/.config/, ", and ends
  // at 71, its "\a" being one byte.
  const auto [begin, end] = note.names()[1];
  EXPECT_EQ(note.bytes().substr(begin, end - begin), "/b/.x\ay/");
}

}  // namespace
