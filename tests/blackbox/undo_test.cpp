// L and U: a look first that lists what a run would change and changes
// nothing, and an undo that sets the bits of a list of changes again. C
// then U gives back every mode of a hostile tree; L's list is the list of
// the run after it; U follows no link swapped in since the list was
// written, and takes no list it would misread.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

using Lines = std::vector<std::string>;
// The mode of every entry below a folder, links included, by path.
using Modes = std::map<std::string, mode_t>;

std::string Bytes(std::u8string_view text) {
  return std::string(text.begin(), text.end());
}

// Through descriptors, so that no path passes the system's limit.
void ReadModes(int folder, const std::string& path, Modes& modes) {
  int fd = dup(folder);
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    modes[path + "/" + name] = st.st_mode;
    if (!S_ISDIR(st.st_mode)) continue;
    int below = openat(folder, name.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (below < 0) continue;
    ReadModes(below, path + "/" + name, modes);
    close(below);
  }
  closedir(dir);
}

// The lines of a list, sorted: the walk's threads list in any order.
Lines Sorted(const std::string& list, const std::string& end) {
  Lines lines;
  for (std::size_t at = 0; at < list.size();) {
    std::size_t next = list.find(end, at);
    if (next == std::string::npos) next = list.size();
    lines.push_back(list.substr(at, next - at));
    at = next + end.size();
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What differs between two snapshots or lists, short enough to read: the
// entries of one that the other lacks or has otherwise.
template <typename Map>
std::string Differences(const Map& a, const Map& b) {
  std::string text;
  auto name = [](const std::string& path) {
    return Printable(path.size() > 80 ? "..." + path.substr(path.size() - 77)
                                      : path);
  };
  for (const auto& [path, mode] : a)
    if (!b.contains(path) || b.at(path) != mode)
      text += "\n  first: " + name(path) + " " + std::to_string(mode);
  for (const auto& [path, mode] : b)
    if (!a.contains(path) || a.at(path) != mode)
      text += "\n  second: " + name(path) + " " + std::to_string(mode);
  return text;
}

std::map<std::string, int> Counted(const Lines& lines) {
  std::map<std::string, int> counted;
  for (const std::string& line : lines) ++counted[line];
  return counted;
}

// Wine takes the read-only bit of a folder and keeps nothing of it: U
// says so for each folder, and gives back the bits of files alone.
bool FoldersKeepNoBit() { return TheProgram().Windows(); }

bool NamesFolder(const std::string& line) {
  const char delimiter = HostDelimiter();
  return line.ends_with(delimiter) ||
         line.ends_with(std::string(1, delimiter) + "..");
}

class UndoTest : public TreeTest {
 protected:
  Modes Snapshot() {
    Modes modes;
    int fd = open(base().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    fstat(fd, &st);
    modes["."] = st.st_mode;
    ReadModes(fd, ".", modes);
    close(fd);
    return modes;
  }

  // A read-only file or folder made through the folder's descriptor, for
  // names no path helper takes.
  void MakeIn(const std::string& folder, const std::string& name,
              bool isFolder = false) {
    int fd = open(At(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (isFolder)
      ASSERT_EQ(mkdirat(fd, name.c_str(), 0555), 0) << Printable(name);
    else
      close(openat(fd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
    close(fd);
  }

  // A chain of read-only folders, each with a read-only file f, below
  // folder: made through descriptors, as its paths pass every limit.
  void MakeChain(const std::string& folder, const std::string& name,
                 int levels) {
    int fd = open(At(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < levels; ++level) {
      close(openat(fd, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0444));
      ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
      int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      fchmod(fd, 0555);
      close(fd);
      fd = next;
    }
    fchmod(fd, 0555);
    close(fd);
  }

  // The list of a run of args, and how it ended; from the working folder
  // cwd below the fixture folder, if one is given.
  Outcome Run(const std::vector<std::string>& args,
              const std::string& cwd = "") {
    Launch launch;
    launch.args = ExpandArgs(*this, args);
    launch.in = Input::Null;
    if (!cwd.empty()) launch.cwd = At(cwd);
    return RunProgram(launch);
  }

  // The line that names relative in a list: the whole path, from
  // Tovrila.exe in the form Windows reads literally.
  std::string Listed(const std::string& relative) {
    return (TheProgram().Windows() ? "\\\\?\\" : "") + Host(relative);
  }

  void WriteList(const std::string& relative, const std::string& bytes) {
    std::ofstream(At(relative), std::ios::binary) << bytes;
  }

  // On POSIX the list is ended by NUL, so that a name with a line feed
  // stays one.
  static std::vector<std::string> Listing(std::vector<std::string> args) {
    if (!TheProgram().Windows()) args.push_back("--null");
    return args;
  }
  static std::string End() {
    return TheProgram().Windows() ? LineEnd() : std::string(1, '\0');
  }
};

// Every kind of name each system holds, a path beyond the system's limit,
// a target named through a link, one named relative to the working folder,
// a hidden folder passed over: C then U gives back every mode, and L lists
// before what C then changes.
TEST_F(UndoTest, ChangesThenUndoGiveBackEveryMode) {
  Lay("-. -T/ +T/writable -T/Sub/ -T/Sub/f -T/.hid/ -T/.hid/c +Lists/ "
      "+Outside/ +Outside/o -Far/ -Far/Rel/ -Far/Rel/r +Here/");
  std::vector<std::string> names = {"-dash", "with space",
                                    Bytes(u8"Übung€日本")};
  if (TheProgram().Windows())
    names.insert(names.end(), {"CON", "nul.txt", "name.", "trail "});
  else
    names.insert(names.end(),
                 {"line\nfeed", "carriage\rreturn", "bad\xff\xfe"});
  fs::permissions(At("T"), fs::perms::owner_write, fs::perm_options::add);
  for (const std::string& name : names) MakeIn("T", name);
  Link(At("Outside/o"), "T/link");
  fs::create_directory(At("T/Deep"));
  // Beyond 4,096 bytes on POSIX; beyond 260 characters under Wine, whose
  // reach ends at Linux's limit.
  MakeChain("T/Deep", std::string(100, 'd'), TheProgram().Windows() ? 4 : 45);
  fs::permissions(At("T"), fs::perms::owner_write, fs::perm_options::remove);
  // The folder named through a link, and a file too.
  Lay("-Other/ -Other/g +Other/w -File");
  Link(At("Other"), "OtherLink");
  Link(At("File"), "FileLink");
  // Far/Rel named from Here: its lines name it wherever U is run.
  const std::vector<std::string> targets = {"{P:T}", "{P:OtherLink}",
                                            "{P:FileLink}", "..{D}Far{D}Rel"};
  const Modes before = Snapshot();

  std::vector<std::string> args = targets;
  args.push_back("/L");
  Outcome look = Run(Listing(args), "Here");
  EXPECT_EQ(look.exitCode, 0) << look.errors;
  EXPECT_EQ(Differences(Snapshot(), before), "") << "L changed something";

  args.back() = "/C";
  Outcome changes = Run(Listing(args), "Here");
  EXPECT_EQ(changes.exitCode, 0) << changes.errors;
  const Lines listed = Sorted(changes.output, End());
  EXPECT_EQ(Differences(Counted(Sorted(look.output, End())), Counted(listed)),
            "");
  EXPECT_GT(listed.size(), 20u);
  EXPECT_NE(Snapshot(), before);
  EXPECT_FALSE(ReadOnly("T/Deep/f"));
  // The relative target and its parent by their whole paths; the hidden
  // folder, passed over, cleared and listed as a folder, its file untouched.
  for (const char* entry : {"Far/", "Far/Rel/", "Far/Rel/r", "T/.hid/"})
    EXPECT_TRUE(std::ranges::count(listed, Listed(entry)) == 1)
        << Printable(Listed(entry));
  EXPECT_FALSE(ReadOnly("Far/Rel/r"));
  EXPECT_FALSE(ReadOnly("T/.hid"));
  EXPECT_TRUE(ReadOnly("T/.hid/c"));

  WriteList("Lists/changes", changes.output);
  Outcome undo = Run(Listing({"{P:Lists/changes}", "/UC"}));
  Lines set;
  std::string unsupported;
  for (const std::string& line : listed) {
    if (FoldersKeepNoBit() && NamesFolder(line))
      unsupported +=
          "Schreibschutz nicht gesetzt: " + line + ": Nicht unterstützt{NL}";
    else
      set.push_back(line);
  }
  EXPECT_EQ(undo.exitCode, unsupported.empty() ? 0 : 2) << undo.errors;
  EXPECT_EQ(MatchErrors(*this, unsupported, undo.errors), "");
  // What U set, listed as the list named it.
  EXPECT_EQ(Differences(Counted(Sorted(undo.output, End())), Counted(set)), "");
  Modes after = Snapshot();
  Modes wanted = before;
  after.erase("./Lists/changes");
  if (FoldersKeepNoBit())
    for (Modes* modes : {&after, &wanted})
      std::erase_if(*modes,
                    [](const auto& entry) { return S_ISDIR(entry.second); });
  EXPECT_EQ(Differences(after, wanted), "") << "U did not give back every mode";
  ExpectModes("+Outside/o +Other/w +T/writable");
}

// A listed file swapped for a link to an outside file, in a folder that
// another user can change, before U runs: the link is left alone and said,
// the outside file keeps its mode, and the rest of the list is set.
TEST_F(UndoTest, LinkSwappedInIsNotFollowed) {
  Lay("-. -T/ -T/Sub/ -T/Sub/a -T/Sub/b -T/Sub/Way/ -T/Sub/Way/c +Lists/ "
      "+Outside/ +Outside/x +Outside/Way/ +Outside/Way/c");
  Outcome changes = Run({"{P:T}", "/C"});
  ASSERT_EQ(changes.exitCode, 0) << changes.errors;
  WriteList("Lists/changes", changes.output);
  // Another's folder, where its owner swaps the entry.
  const uid_t other = 0x5A5A5A5A;
  ASSERT_EQ(chown(At("T/Sub").c_str(), other, other), 0);
  fs::remove(At("T/Sub/a"));
  fs::create_symlink(At("Outside/x"), At("T/Sub/a"));
  // A folder on the way, too.
  fs::remove_all(At("T/Sub/Way"));
  fs::create_symlink(At("Outside/Way"), At("T/Sub/Way"));
  Outcome undo = Run({"{P:Lists/changes}", "/U"});
  EXPECT_EQ(undo.exitCode, 2);
  // Each named by its line, as C wrote it: the whole path, from
  // Tovrila.exe in the literal form, the target's parent by its own path.
  const auto line = [&](const std::string& relative) {
    return (TheProgram().Windows() ? "\\\\?\\" : "") +
           (relative == "./" ? HostPath(base()) + HostDelimiter()
                             : Host(relative));
  };
  std::string errors;
  for (const char* entry : {"T/Sub/a", "T/Sub/Way/", "T/Sub/Way/c"})
    errors +=
        "Jetzt ein Link, Schreibschutz nicht gesetzt: " + line(entry) + "{NL}";
  if (FoldersKeepNoBit())
    for (const char* folder : {"T/", "./", "T/Sub/"})
      errors += "Schreibschutz nicht gesetzt: " + line(folder) +
                ": Nicht unterstützt{NL}";
  EXPECT_EQ(MatchErrors(*this, errors, undo.errors), "");
  ExpectModes("+Outside/x +Outside/Way/ +Outside/Way/c -T/Sub/b");
  if (!FoldersKeepNoBit()) ExpectModes("-T/ -T/Sub/");
}

// What U cannot do as listed is said, one line each, and the rest is set:
// an entry gone, one that changed its kind, a line that names nothing.
TEST_F(UndoTest, WhatCannotBeSetIsSaidAndTheRestIsSet) {
  Lay("+. +T/ +T/gone +T/file +T/was +T/ok +T/ro +T/verbatim +Lists/");
  const std::string end = LineEnd();
  // On Windows a line in the form Windows reads literally is taken too.
  const std::string verbatim =
      (TheProgram().Windows() ? "\\\\?\\" : "") + Host("T/verbatim");
  WriteList("Lists/changes", Host("T/gone") + end + Host("T/file") + end +
                                 "relative" + end + Host("T/was/") + end +
                                 Host("T/ok") + end + Host("T/ro") + end +
                                 verbatim + end);
  fs::remove(At("T/gone"));
  fs::remove(At("T/file"));
  fs::create_directory(At("T/file"));
  Lay("-T/ro");
  Outcome undo = Run({"{P:Lists/changes}", "/U"});
  EXPECT_EQ(undo.exitCode, 2);
  EXPECT_EQ(MatchErrors(*this,
                        "Schreibschutz nicht gesetzt: {P:T/gone}: Datei oder "
                        "Ordner nicht gefunden{NL}"
                        "Jetzt ein Ordner, Schreibschutz nicht gesetzt: "
                        "{P:T/file}{NL}"
                        "Zeile 3 ist kein absoluter Pfad, nicht bearbeitet: "
                        "{P:Lists/changes}{NL}"
                        "Jetzt kein Ordner, Schreibschutz nicht gesetzt: "
                        "{P:T/was/}{NL}",
                        undo.errors),
            "");
  // Read-only already: left alone, and no failure.
  ExpectModes("-T/ok -T/ro -T/verbatim +T/file/ +T/was");
}

// S asks once for each list, which is read only when the answer is yes;
// V echoes each line; on POSIX "-" is standard input, and Tovrila.exe takes
// "/U" before the list, as a shortcut gives it.
TEST_F(UndoTest, AskedOncePerListEchoedAndFromStandardInput) {
  Lay("+. +T/ +T/a +T/b +Lists/");
  WriteList("Lists/one", Host("T/a") + LineEnd());
  WriteList("Lists/two", Host("T/b") + LineEnd());
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:Lists/one}", "{P:Lists/two}", "/USV"});
  launch.input = ExpandInput("n{RET}j{RET}");
  Outcome outcome = RunProgram(launch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  const std::string question = LineEnd() + "wieder setzen ??  (J/N) ";
  EXPECT_EQ(MatchOutput(*this,
                        "Schreibschutz nach {P:Lists/one}" + question +
                            "Schreibschutz nach {P:Lists/two}" + question +
                            " {P:T/b}",
                        outcome.output),
            "");
  ExpectModes("+T/a -T/b");
  if (!RunsOn(Only::Posix)) {
    // A shortcut's "/U", before the list dropped onto it.
    Outcome dropped = Run({"/U", "{P:Lists/one}"});
    EXPECT_EQ(dropped.exitCode, 0) << dropped.errors;
    ExpectModes("-T/a");
    return;
  }
  launch.args = {"-u", "-", "-c"};
  launch.input = Host("T/a") + "\n";
  Outcome piped = RunProgram(launch);
  EXPECT_EQ(piped.exitCode, 0) << piped.errors;
  EXPECT_EQ(Printable(piped.output), Printable(Host("T/a") + "\n"));
  ExpectModes("-T/a");
}

// An entry L would not be let change, as the run would not, is said as
// the run says it, and not listed.
TEST_F(UndoTest, LookSaysWhatTheRunCannotChange) {
  // Under Wine, as root, no Windows call tells an immutable file.
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "a Linux file's flag";
  Lay("-. -T/ -T/a -T/frozen");
  if (!Freeze("T/frozen")) GTEST_SKIP() << "no immutable files here";
  Outcome look = Run({"{P:T}", "-l"});
  Outcome changes = Run({"{P:T}", "-c"});
  for (const Outcome* outcome : {&look, &changes}) {
    EXPECT_EQ(outcome->exitCode, 2);
    EXPECT_EQ(Sorted(outcome->output, "\n"),
              Sorted(Host("T/") + "\n" + HostPath(base()) + "/\n" +
                         Host("T/a") + "\n",
                     "\n"));
    EXPECT_EQ(MatchErrors(*this,
                          "Schreibschutz nicht entfernt: {P:T/frozen}: "
                          "Zugriff verweigert{NL}",
                          outcome->errors),
              "");
  }
}

// On a kernel before 6.6, without fchmodat2, L, C and U take their way
// round through each entry's own descriptor, with the same lists and modes.
TEST_F(UndoTest, WithoutTheCallThatChangesAModeByName) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "a call of the Linux build";
  Lay("-. -T/ -T/a +T/w -T/S/ -T/S/b +Lists/");
  const Modes before = Snapshot();
  auto run = [&](const std::vector<std::string>& args) {
    Launch launch;
    launch.args = ExpandArgs(*this, args);
    launch.in = Input::Null;
    launch.refusedCall = 452;  // fchmodat2 on x86-64
    return RunProgram(launch);
  };
  Outcome look = run({"{P:T}", "-l"});
  Outcome changes = run({"{P:T}", "-c"});
  EXPECT_EQ(look.exitCode, 0) << look.errors;
  EXPECT_EQ(changes.exitCode, 0) << changes.errors;
  EXPECT_EQ(Sorted(look.output, "\n"), Sorted(changes.output, "\n"));
  EXPECT_EQ(Sorted(changes.output, "\n").size(), 5u) << changes.output;
  ExpectModes("+T/a +T/S/b");
  WriteList("Lists/changes", changes.output);
  Outcome undo = run({"-u", "{P:Lists/changes}"});
  EXPECT_EQ(undo.exitCode, 0) << undo.errors;
  Modes after = Snapshot();
  after.erase("./Lists/changes");
  EXPECT_EQ(Differences(after, before), "");
}

// What PowerShell's ">" writes is refused whole: read as bytes it would
// name nothing, or other entries.
TEST_F(UndoTest, ListInUtf16IsRefused) {
  Lay("+. +T/ +T/a +Lists/");
  std::string utf16 = "\xFF\xFE";
  for (char c : Host("T/a") + "\r\n") utf16 += std::string{c, '\0'};
  WriteList("Lists/changes", utf16);
  Outcome undo = Run({"{P:Lists/changes}", "/U"});
  EXPECT_EQ(undo.exitCode, 2);
  EXPECT_EQ(MatchErrors(*this,
                        "Liste in UTF-16, nicht gelesen (UTF-8 erwartet): "
                        "{P:Lists/changes}{NL}",
                        undo.errors),
            "");
  ExpectModes("+T/a");
}

// As a user who owns the tree but for an entry of root's: L does not list
// it and says so as the run would, and the run's list is L's.
TEST_F(UndoTest, LookListsWhatTheRunThenChanges) {
  if (std::string why; Stranger(&why) == static_cast<uid_t>(-1)) {
    GTEST_SKIP() << why;
  }
  Lay("-. -T/ -T/mine -T/theirs -T/Sub/ -T/Sub/b");
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}", "/L"});
  launch.in = Input::Null;
  Outcome look = RunAsStranger(base(), launch, {"T/theirs"});
  const Modes unchanged = Snapshot();
  launch.args = ExpandArgs(*this, {"{P:T}", "/C"});
  Outcome changes = RunAsStranger(base(), launch, {"T/theirs"});
  EXPECT_EQ(look.exitCode, 2) << look.errors;
  EXPECT_EQ(changes.exitCode, 2) << changes.errors;
  EXPECT_EQ(Sorted(look.output, LineEnd()), Sorted(changes.output, LineEnd()));
  EXPECT_EQ(Sorted(look.output, LineEnd()).size(), 5u) << look.output;
  const std::string failure =
      "Schreibschutz nicht entfernt: {P:T/theirs}: Zugriff verweigert{NL}";
  EXPECT_EQ(MatchErrors(*this, failure, look.errors), "");
  EXPECT_EQ(MatchErrors(*this, failure, changes.errors), "");
  EXPECT_TRUE(unchanged.at("./T/mine") == unchanged.at("./T/theirs"));
  EXPECT_TRUE(ReadOnly("T/theirs"));
}

}  // namespace
