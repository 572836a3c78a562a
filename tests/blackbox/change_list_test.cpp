// C: the list of what a run changed, one line for each entry whose
// read-only bit it cleared, and for no other; in a file or a pipe each
// path as it is, so that a tool can set the bits again from it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

using Lines = std::vector<std::string>;

// The failure line's count of entries the list lacks, in [2].
const std::regex kLacking(
    "; der Liste fehl(t|en) ([0-9]+) Eintr[^ ]*, de[^ ]+ Schreibschutz "
    "entfernt wurde\r?\n$");

class ChangeListTest : public TreeTest {
 protected:
  // The line that names relative ("./" the fixture folder itself, a
  // trailing "/" a folder) in a file or a pipe: its whole path, from
  // Tovrila.exe in the form a Win32 program reads literally.
  std::string Listed(const std::string& relative) {
    std::string path =
        relative == "./" ? HostPath(base()) + HostDelimiter() : Host(relative);
    return TheProgram().Windows() ? "\\\\?\\" + path : path;
  }
  Lines Hosts(const Lines& relative) {
    Lines hosts;
    for (const std::string& path : relative) hosts.push_back(Listed(path));
    std::sort(hosts.begin(), hosts.end());
    return hosts;
  }

  // A tree of many folders, each of read-only and writable entries, so
  // that every thread of the walk lists some; what the walk clears.
  Lines LayWide(const std::string& top, int folders) {
    std::string words = "-" + top + "/";
    Lines cleared = {top + "/", "./"};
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
  cleared.push_back("T/.git/");
  Link(At("Outside/x"), "T/d0/link");
  Link(At("Outside"), "T/d1/folder-link");
  const bool frozen = Freeze("T/d2/a");
  if (frozen)
    cleared.erase(std::find(cleared.begin(), cleared.end(), "T/d2/a"));
  Outcome outcome = Clear(*this, {"{P:T}", "/c"});
  EXPECT_EQ(outcome.exitCode, frozen ? 2 : 0) << outcome.errors;
  EXPECT_EQ(SortedLines(outcome.output), Hosts(cleared))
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
    if (path != "./" && ReadOnly(path)) ++stillReadOnly;
  EXPECT_GT(stillReadOnly, cleared.size() / 2);
  std::size_t changed = 0;
  for (const std::string& path : cleared)
    if (!ReadOnly(path)) ++changed;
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

// POSIX: a name may hold a line feed, and the count of what the list lacks
// is one for each such entry, not one for each line end in a lost block.
TEST_F(ChangeListTest, LackingCountsEntriesNotLineFeeds) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "a name Windows cannot hold";
  Lay("-. -T/");
  // More than a block of lines, so that the walk hands over and writes.
  for (int i = 0; i < 100; ++i) {
    const std::string name = "T/line\nfeed " + std::to_string(i);
    std::ofstream(At(name)) << i;
    fs::permissions(At(name), fs::perms::owner_write, fs::perm_options::remove);
  }
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}", "-c"});
  launch.out = Output::Full;
  Outcome outcome = RunProgram(launch);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
  std::size_t changed = !ReadOnly(".") + !ReadOnly("T/");
  for (int i = 0; i < 100; ++i)
    if (!ReadOnly("T/line\nfeed " + std::to_string(i))) ++changed;
  std::smatch lacking;
  ASSERT_TRUE(std::regex_search(outcome.errors, lacking, kLacking))
      << outcome.errors;
  EXPECT_EQ(std::stoul(lacking[2]), changed) << outcome.errors;
  EXPECT_GT(changed, 2u);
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
  EXPECT_EQ(SortedLines(outcome.output),
            Hosts({"T/", "./", "T/mine", "T/Sub/", "T/Sub/b"}))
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
  EXPECT_EQ(Printable(outcome.output), Printable(Listed("T/a") + LineEnd()));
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
  EXPECT_EQ(SortedLines(outcome.output), Hosts({"T/", "./", "T/a"}))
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
  const Lines cleared =
      Hosts({"T/", "./", "T/line\nfeed", "T/bad\xff\xfe", "T/Sub/", "T/Sub/?"});
  Outcome outcome = Clear(*this, {"--null", "{P:T}"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(SortedLines(outcome.output, std::string(1, '\0')), cleared)
      << Printable(outcome.output);
  // With line ends a line feed in a name would make two entries of one.
  fs::permissions(At("T/line\nfeed"), fs::perms::owner_write,
                  fs::perm_options::remove);
  Outcome lines = Clear(*this, {"-c", "{P:T}"});
  EXPECT_EQ(Printable(lines.output), Printable(Host("T/line\nfeed") + "\n"));
}

}  // namespace

namespace {

// How a target is named, from where, and the lines its run writes: each
// line the whole path of its entry, so that it names that entry alone
// wherever it is read.
struct WholeCase {
  const char* name;
  Only only;
  const char* cwd;  // below the fixture folder, "" for the folder itself
  std::vector<std::string> args;
  Lines cleared;
};

void PrintTo(const WholeCase& c, std::ostream* out) { *out << c.name; }

const char kWholeTree[] =
    "-. -T/ -T/a -T/Sub/ -T/Sub/b -T/.hid/ -T/.hid/c -Far/ -Far/T/ -Far/T/a";

// The tree walk's lines for T named so: the target's parent by its own
// path, and the folder passed over with its delimiter, as the entered ones.
const Lines kWholeWalk = {"./", "T/", "T/a", "T/Sub/", "T/Sub/b", "T/.hid/"};

class WholePathTest : public ChangeListTest,
                      public testing::WithParamInterface<WholeCase> {};

TEST_P(WholePathTest, EachLineIsTheWholePathOfItsEntry) {
  const WholeCase& c = GetParam();
  if (!RunsOn(c.only)) GTEST_SKIP() << "a case of the other build";
  Lay(kWholeTree);
  // L, in the fixture folder, names the folder T below Far.
  Link(At("Far/T"), "L");
  Launch launch;
  launch.args = ExpandArgs(*this, c.args);
  launch.args.push_back(std::string(1, OptionChar()) + "c");
  launch.in = Input::Null;
  launch.cwd = At(c.cwd);
  Outcome outcome = RunProgram(launch);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(SortedLines(outcome.output), Hosts(c.cleared))
      << Printable(outcome.output);
  // The list holds exactly what was cleared: every entry it names, by its
  // real place (L leads to Far/T), is writable, every other one is not.
  auto real = [](const std::string& rel) {
    if (rel == "./") return std::string(".");
    return rel.starts_with("L/") ? "Far/T/" + rel.substr(2) : rel;
  };
  std::istringstream laid(kWholeTree);
  std::string modes;
  for (std::string word; laid >> word;) {
    const std::string rel = word.substr(1);
    const bool cleared = std::any_of(
        c.cleared.begin(), c.cleared.end(),
        [&](const std::string& listed) { return real(listed) == rel; });
    modes += (cleared ? " +" : " -") + rel;
  }
  ExpectModes(modes);
  if (TheProgram().Windows()) return;
  // Read from another folder, each line reaches the entry it names.
  for (const std::string& line : SortedLines(outcome.output)) {
    struct stat listed;
    ASSERT_EQ(stat(line.c_str(), &listed), 0) << line;
    const bool matched = std::any_of(
        c.cleared.begin(), c.cleared.end(), [&](const std::string& rel) {
          struct stat entry;
          return stat(At(rel == "./" ? "" : rel).c_str(), &entry) == 0 &&
                 entry.st_ino == listed.st_ino && entry.st_dev == listed.st_dev;
        });
    EXPECT_TRUE(matched) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WholePathTest,
    testing::Values(
        WholeCase{"Relative", Only::Any, "", {".{D}T"}, kWholeWalk},
        // "tovrila -c .", and Tovrila.exe's ".\", where a bare "." would
        // be looked for beside it.
        WholeCase{"Dot", Only::Posix, "T", {"."}, kWholeWalk},
        WholeCase{"Dot", Only::Windows, "T", {".{D}"}, kWholeWalk},
        WholeCase{
            "UpAndBack", Only::Any, "T/Sub", {"..{D}..{D}T{D}"}, kWholeWalk},
        WholeCase{"AbsoluteWithDots",
                  Only::Any,
                  "Far",
                  {"{P:T}{D}.{D}Sub{D}..{D}"},
                  kWholeWalk},
        // The drive's own current folder, as Win32 takes "Z:T".
        WholeCase{"DriveRelative", Only::Windows, "", {"Z:T"}, kWholeWalk},
        // Not entered, yet each folder with its delimiter.
        WholeCase{"Flat",
                  Only::Any,
                  "",
                  {"{P:T}", "/n"},
                  {"./", "T/", "T/a", "T/Sub/", "T/.hid/"}},
        // Named through a link, the lines keep the link's name; the parent
        // is what the walk cleared through "..": the folder that holds T,
        // not the one that holds the link, on either system.
        WholeCase{"ThroughLink",
                  Only::Any,
                  "Far",
                  {"..{D}L"},
                  {"Far/", "L/", "L/a"}}),
    [](const testing::TestParamInfo<WholeCase>& info) {
      return std::string(info.param.name) +
             (info.param.only == Only::Posix     ? "Posix"
              : info.param.only == Only::Windows ? "Windows"
                                                 : "");
    });

}  // namespace

namespace {

// Names that Win32 changes when it makes a path whole: the console device
// for CON and nul.txt, a trailing dot or blank cut (also of a folder on
// the way), a path past 260 characters. Opened by a Win32 program, each
// line of the list reaches its entry, and not the one of the name Win32
// would make of it, beside it.
TEST_F(ChangeListTest, Win32ProgramReadsEachLineAsItsOwnEntry) {
  if (!TheProgram().Windows()) GTEST_SKIP() << "Win32's paths";
  const std::string outer = "T/" + std::string(150, 'd') + "/";
  const std::string deep = outer + std::string(150, 'e') + "/";
  Lay("-. -T/ -T/CON -T/nul.txt -T/name. -T/dir./ -T/dir./x +T/name +T/trail "
      "+T/dir/ +T/dir/x -" +
      outer + " -" + deep + " -" + deep + "f");
  std::ofstream(At("T/trail ")) << "trail";
  fs::permissions(At("T/trail "), fs::perms::owner_write,
                  fs::perm_options::remove);
  Lines cleared = {"./",      "T/",       "T/CON",   "T/nul.txt",
                   "T/name.", "T/trail ", "T/dir./", "T/dir./x",
                   outer,     deep,       deep + "f"};
  std::sort(cleared.begin(), cleared.end(), [&](const auto& a, const auto& b) {
    return Listed(a) < Listed(b);
  });
  ASSERT_GT(Host(deep + "f").size(), 300u);
  Outcome outcome = Clear(*this, {"{P:T}", "/c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  const Lines lines = SortedLines(outcome.output);
  ASSERT_EQ(lines, Hosts(cleared)) << Printable(outcome.output);
  ExpectModes("+T/name +T/trail +T/dir/ +T/dir/x");

  std::string list;
  for (const std::string& line : lines) list += line + "\r\n";
  std::ofstream(At("list.txt"), std::ios::binary) << list;
  Launch identify;
  identify.executable = TOVRILA_RENAME_HELPER;
  identify.args = {"/identify", Host("list.txt")};
  identify.in = Input::Null;
  Outcome read = RunProgram(identify);
  ASSERT_EQ(read.exitCode, 0) << read.errors;
  std::istringstream ids(read.output);
  for (const std::string& path : cleared) {
    std::string id;
    std::getline(ids, id);
    if (id.ends_with('\r')) id.pop_back();
    struct stat entry;
    ASSERT_EQ(lstat(At(path == "./" ? "" : path).c_str(), &entry), 0);
    EXPECT_EQ(id, std::to_string(entry.st_ino)) << Listed(path);
  }
}

// Tovrila.exe takes a target with every name as given, as it lists it:
// not the file that Win32 would make of "name." or of a folder "dir." on
// the way, nor the console for CON.
TEST_F(ChangeListTest, TargetIsReachedAndListedByTheNamesGiven) {
  if (!TheProgram().Windows()) GTEST_SKIP() << "Win32's paths";
  Lay("-T/ -T/name. -T/name -T/CON -T/dir./ -T/dir./x -T/dir/ -T/dir/x");
  Outcome outcome =
      Clear(*this, {"{P:T/name.}", "{P:T/CON}", "{P:T/dir./x}", "/c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(Printable(outcome.output),
            Printable(Listed("T/name.") + LineEnd() + Listed("T/CON") +
                      LineEnd() + Listed("T/dir./x") + LineEnd()));
  ExpectModes("+T/name. +T/CON +T/dir./x -T/name -T/dir/x -T/dir./");
}

}  // namespace
