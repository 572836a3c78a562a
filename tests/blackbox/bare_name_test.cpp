// A target without a folder part is looked for beside Tovrila.exe, and in
// the current folder on POSIX as for any Unix command; one with a folder part
// is used as it stands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

struct BareCase {
  const char* name;
  std::string arg;
  // What loses its read-only bit, below base(), words separated by spaces;
  // the program lives in bin/ and runs in cwd/.
  std::string cleared;
  Only only = Only::Any;
};

void PrintTo(const BareCase& c, std::ostream* os) { *os << c.name; }

class BareNameTest : public TreeTest,
                     public testing::WithParamInterface<BareCase> {};

TEST_P(BareNameTest, Resolves) {
  const BareCase& c = GetParam();
  if (!RunsOn(c.only)) GTEST_SKIP() << "a case of the other build";
  const char* names[] = {"report.txt", "sub/report.txt", "sub\\report.txt"};
  std::string words;
  // A backslash is no character of a Windows name: Wine reaches no such
  // Linux entry, which the program then reports.
  for (const char* where : {"bin/", "cwd/"})
    for (const char* name : names)
      if (!TheProgram().Windows() || !std::strchr(name, '\\'))
        words += std::string(" -") + where + name;
  Lay(words);
  fs::path copy = At("bin") / fs::path(TheProgram().path).filename();
  fs::copy_file(TheProgram().path, copy);

  Launch launch;
  launch.executable = copy.string();
  launch.cwd = At("cwd");
  launch.args = ExpandArgs(*this, {c.arg});
  Outcome outcome = RunProgram(launch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(outcome.output, "");
  for (const char* where : {"bin/", "cwd/"})
    for (const char* name : names) {
      std::string path = std::string(where) + name;
      if (TheProgram().Windows() && path.find('\\') != std::string::npos)
        continue;  // not laid
      const bool cleared =
          (" " + c.cleared + " ").find(" " + path + " ") != std::string::npos;
      EXPECT_EQ(ReadOnly(path), !cleared) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BareNameTest,
    testing::Values(
        BareCase{"WindowsBareNameBesideProgram", "report.txt", "bin/report.txt",
                 Only::Windows},
        // "." has no folder part either: the program's own folder.
        BareCase{"WindowsDotIsTheProgramsFolder", ".",
                 "bin/report.txt bin/sub/report.txt", Only::Windows},
        BareCase{"WindowsSlashIsNoDelimiter", "sub/report.txt",
                 "bin/sub/report.txt", Only::Windows},
        BareCase{"FolderPartIsRelativeToCurrentFolder", "sub{D}report.txt",
                 "cwd/sub/report.txt"},
        // Beside the program, "tovrila notes.txt" did nothing and
        // "tovrila ." cleared the folder it is installed in and its parent.
        BareCase{"PosixBareNameInCurrentFolder", "report.txt", "cwd/report.txt",
                 Only::Posix},
        BareCase{"PosixDotIsTheCurrentFolder", ".",
                 "cwd/report.txt cwd/sub/report.txt cwd/sub\\report.txt",
                 Only::Posix},
        BareCase{"PosixBackslashIsPartOfTheName", "sub\\report.txt",
                 "cwd/sub\\report.txt", Only::Posix},
        BareCase{"PosixDotSlashIsTheCurrentFolder", "./report.txt",
                 "cwd/report.txt", Only::Posix}),
    [](const auto& info) { return std::string(info.param.name); });

// In code page 932 the second byte of 表 is a backslash: with double-byte
// character sets the name holds no folder part, so it is a bare name.
TEST_F(TreeTest, TrailByteBackslashIsNoDelimiter) {
  if (!TheProgram().Windows()) GTEST_SKIP() << "a rule of the Windows build";
  const std::string name = "\xe8\xa1\xa8report.txt";  // UTF-8 on disk
  Lay("-bin/" + name + " -cwd/" + name);
  // Wine hands it over in code page 932: 0x95 0x5C ...
  Outcome outcome = RunFromBinInCodePage932(base(), {name});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectModes("+bin/" + name + " -cwd/" + name);
}

// In a container or chroot without /proc the program cannot tell where it
// lives; on POSIX it need not, and a bare name is still the one in the
// current folder, never one elsewhere. Staged in a mount namespace whose
// /proc is an empty folder.
TEST_F(TreeTest, WithoutProcBareNameIsInTheCurrentFolder) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "Wine needs its /proc";
  Lay("-bin/report.txt -cwd/report.txt -cwd/sub/ -cwd/sub/f");
  fs::path copy = At("bin") / fs::path(TheProgram().path).filename();
  fs::copy_file(TheProgram().path, copy);
  Launch launch;
  launch.executable = "/usr/bin/unshare";
  launch.cwd = At("cwd");
  launch.in = Input::Null;
  // Proves /proc is empty before running the program on each target.
  const std::string script =
      "mount -t tmpfs none /proc && test ! -e /proc/self && "
      "\"$0\" report.txt && \"$0\" sub";
  launch.args = {"--mount", "--propagation", "private",    "sh",
                 "-c",      script,          copy.string()};
  Outcome outcome = RunProgram(launch);
  if (outcome.exitCode != 0 && ReadOnly("cwd/report.txt") &&
      ReadOnly("cwd/sub/f"))
    GTEST_SKIP() << "no mount namespace here: " << outcome.errors;
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectModes("-bin/report.txt +cwd/report.txt +cwd/sub/ +cwd/sub/f");
}

}  // namespace
