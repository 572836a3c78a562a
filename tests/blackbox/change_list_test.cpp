// C: the list of what a run changed, one line for each entry whose
// read-only bit it cleared, and for no other; in a file or a pipe each
// path as it is, so that a tool can set the bits again from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

using Lines = std::vector<std::string>;

// The lines of output, each ended by end, sorted: the walk's threads list
// in any order. A last line without its end is kept as it is, to show.
Lines Split(const std::string& output, const std::string& end) {
  Lines lines;
  for (std::size_t at = 0; at < output.size();) {
    std::size_t next = output.find(end, at);
    if (next == std::string::npos) next = output.size();
    lines.push_back(output.substr(at, next - at) +
                    (next == output.size() ? "<no end>" : ""));
    at = next + end.size();
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class ChangeListTest : public TreeTest {
 protected:
  // The program's spellings of relative, sorted.
  Lines Hosts(const Lines& relative) {
    Lines hosts;
    for (const std::string& path : relative) hosts.push_back(Host(path));
    std::sort(hosts.begin(), hosts.end());
    return hosts;
  }

  // A tree of many folders, each of read-only and writable entries, so
  // that every thread of the walk lists some; what the walk clears.
  Lines LayWide(const std::string& top, int folders) {
    std::string words = "-" + top + "/";
    Lines cleared = {top + "/", top + "/.."};
    for (int d = 0; d < folders; ++d) {
      const std::string folder = top + "/d" + std::to_string(d) + "/";
      words += " -" + folder + " -" + folder + "a +" + folder + "w -" + folder +
               "Sub/ -" + folder + "Sub/b";
      for (const char* name : {"", "a", "Sub/", "Sub/b"})
        cleared.push_back(folder + name);
    }
    Lay(words);
    return cleared;
  }
};

// Read-only, writable, linked and failing entries, on every thread the
// walk has: exactly the entries cleared, each once, in whichever order.
TEST_F(ChangeListTest, NamesEachEntryClearedOnce) {
  Lay("-. -Outside/ -Outside/x");
  Lines cleared = LayWide("T", 40);
  // Outside every OEM code page: a "?" in its place would be a wildcard.
  Lay("-T/Übung€日本");
  cleared.push_back("T/Übung€日本");
  // Passed over, and cleared as an entry of its folder, not inside.
  Lay("-T/.git/ -T/.git/c");
  cleared.push_back("T/.git");
  Link(At("Outside/x"), "T/d0/link");
  Link(At("Outside"), "T/d1/folder-link");
  const bool frozen = Freeze("T/d2/a");
  if (frozen)
    cleared.erase(std::find(cleared.begin(), cleared.end(), "T/d2/a"));
  Outcome outcome = Clear(*this, {"{P:T}", "/c"});
  EXPECT_EQ(outcome.exitCode, frozen ? 2 : 0) << outcome.errors;
  EXPECT_EQ(Split(outcome.output, LineEnd()), Hosts(cleared))
      << Printable(outcome.output);
  if (frozen) {
    EXPECT_NE(outcome.errors.find(
                  "Schreibschutz nicht entfernt: " + Host("T/d2/a") + ": "),
              std::string::npos)
        << outcome.errors;
  }
  ExpectModes("-Outside/ -Outside/x");

  // Run again, nothing is read-only: the list is empty.
  Outcome again = Clear(*this, {"{P:T}", "/c"});
  EXPECT_EQ(Printable(again.output), "");
}

// A list that cannot be written would leave its reader to set too few bits
// again: the walk stops at the first line lost, on every thread, and its
// line says how many entries the list lacks: here every one cleared, as
// the device took no line.
TEST_F(ChangeListTest, WalkStopsWhenTheListCannotBeWritten) {
  Lay("-.");
  const Lines cleared = LayWide("T", 100);
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}", "/c"});
  launch.out = Output::Full;
  Outcome outcome = RunProgram(launch);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
  EXPECT_NE(outcome.errors.find("Ausgabe nicht geschrieben: "),
            std::string::npos)
      << outcome.errors;
  std::size_t stillReadOnly = 0;
  for (const std::string& path : cleared)
    if (path != "T/.." && ReadOnly(path)) ++stillReadOnly;
  EXPECT_GT(stillReadOnly, cleared.size() / 2);
  std::size_t changed = 0;
  for (const std::string& path : cleared)
    if (!ReadOnly(path == "T/.." ? "." : path)) ++changed;
  static const std::regex kLacking(
      "; der Liste fehl(t|en) ([0-9]+) Eintr[^ ]*, de[^ ]+ Schreibschutz "
      "entfernt wurde\r?\n$");
  std::smatch lacking;
  // Under Wine the full device refuses even the write of no bytes with
  // which the run asks whether standard output takes writes: nothing is
  // changed, and the list lacks nothing.
  if (TheProgram().Windows() && changed == 0) {
    EXPECT_FALSE(std::regex_search(outcome.errors, lacking, kLacking))
        << outcome.errors;
    return;
  }
  ASSERT_TRUE(std::regex_search(outcome.errors, lacking, kLacking))
      << outcome.errors;
  EXPECT_EQ(std::stoul(lacking[2]), changed) << outcome.errors;
  EXPECT_GT(changed, 0u);
}

// As a user who owns the tree but for an entry of root's: that entry is a
// failure, on standard error, and no line of the list.
TEST_F(ChangeListTest, EntryOfAnotherIsNoChange) {
  if (std::string why; Stranger(&why) == static_cast<uid_t>(-1)) {
    GTEST_SKIP() << why;
  }
  Lay("-. -T/ -T/mine -T/theirs -T/Sub/ -T/Sub/b");
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}", "/c"});
  launch.in = Input::Null;
  Outcome outcome = RunAsStranger(base(), launch, {"T/theirs"});
  EXPECT_EQ(outcome.exitCode, 2) << outcome.errors;
  EXPECT_EQ(Split(outcome.output, LineEnd()),
            Hosts({"T/", "T/..", "T/mine", "T/Sub/", "T/Sub/b"}))
      << Printable(outcome.output);
  EXPECT_NE(outcome.errors.find(
                "Schreibschutz nicht entfernt: " + Host("T/theirs") + ": "),
            std::string::npos)
      << outcome.errors;
  EXPECT_TRUE(ReadOnly("T/theirs"));
}

// A file the user named is listed by the path given; a writable one not.
TEST_F(ChangeListTest, FileTargetIsListedByItsPath) {
  Lay("-. -T/ -T/a +T/w");
  Outcome outcome = Clear(*this, {"{P:T/a}", "{P:T/w}", "/c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(Printable(outcome.output), Printable(Host("T/a") + LineEnd()));
}

// With C standard output carries the list alone: the question, the echo
// and the pause go to standard error, where the user still sees them.
TEST_F(ChangeListTest, DialogueLeavesStandardOutputToTheList) {
  Lay("-. -T/ -T/a");
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}", "/csvw"});
  launch.input = ExpandInput("j{RET}{RET}");
  Outcome outcome = RunProgram(launch);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(Split(outcome.output, LineEnd()), Hosts({"T/", "T/..", "T/a"}))
      << Printable(outcome.output);
  EXPECT_EQ(MatchOutput(*this, "{ASK:T}{LS:T}{PAUSE}", outcome.errors), "");
}

// POSIX: the bytes of each name as they are, a line feed and a byte that
// is no UTF-8 included, each path ended by NUL with --null.
TEST_F(ChangeListTest, NullEndsEveryPathWhateverItHolds) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "a long option of POSIX";
  Lay("-. -T/ -T/Sub/ -T/Sub/?");
  for (const char* name : {"T/line\nfeed", "T/bad\xff\xfe"}) {
    std::ofstream(At(name)) << name;
    fs::permissions(At(name), fs::perms::owner_write, fs::perm_options::remove);
  }
  const Lines cleared = Hosts(
      {"T/", "T/..", "T/line\nfeed", "T/bad\xff\xfe", "T/Sub/", "T/Sub/?"});
  Outcome outcome = Clear(*this, {"--null", "{P:T}"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(Split(outcome.output, std::string(1, '\0')), cleared)
      << Printable(outcome.output);
  // With line ends a line feed in a name would make two entries of one.
  fs::permissions(At("T/line\nfeed"), fs::perms::owner_write,
                  fs::perm_options::remove);
  Outcome lines = Clear(*this, {"-c", "{P:T}"});
  EXPECT_EQ(Printable(lines.output), Printable(Host("T/line\nfeed") + "\n"));
}

}  // namespace
