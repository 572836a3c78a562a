// The note on folders passed over reaches standard error whatever it is: a
// cron job's log shows what was left, and which. It once went to a terminal
// only. It stands after the list of changes, is no failure, and names at
// most three folders, the rest by their count.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

struct NoteCase {
  const char* name;
  int folders;
  bool pipe;  // standard error on the pipe of the list, else in a file
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

class PassedOverNoteTest : public TreeTest,
                           public testing::WithParamInterface<NoteCase> {};

TEST_P(PassedOverNoteTest, Run) {
  const NoteCase& c = GetParam();
  std::string words = "-T/ -T/f";
  std::vector<std::string> all;
  for (int i = 0; i < c.folders; ++i) {
    const std::string folder = "T/.d" + std::to_string(i) + "/";
    words += " -" + folder + " -" + folder + "x";
    all.push_back(Host(folder));
  }
  Lay(words);
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}", "/c"});
  launch.in = Input::Null;
  launch.errorToOutput = c.pipe;
  const Outcome outcome = RunProgram(launch);
  // Not asked for, so no failure.
  EXPECT_EQ(outcome.exitCode, 0) << Printable(outcome.errors);
  for (int i = 0; i < c.folders; ++i)
    EXPECT_TRUE(ReadOnly("T/.d" + std::to_string(i) + "/x"));

  // The note is the last line of what the stream carries, and the list,
  // every line of it, comes before it.
  const std::string& stream = c.pipe ? outcome.output : outcome.errors;
  const std::string end = LineEnd();
  ASSERT_TRUE(stream.ends_with(end)) << Printable(stream);
  const std::size_t last = stream.rfind(end, stream.size() - end.size() - 1);
  const std::size_t from = last == std::string::npos ? 0 : last + end.size();
  const std::string note =
      stream.substr(from, stream.size() - from - end.size());
  const std::string before = stream.substr(0, from);
  if (c.pipe) {
    std::vector<std::string> listed;
    std::istringstream lines(before);
    for (std::string line; std::getline(lines, line);)
      listed.push_back(line.substr(0, line.size() - (end.size() - 1)));
    std::sort(listed.begin(), listed.end());
    // Each folder with its delimiter, also one passed over; from
    // Tovrila.exe in the form Win32 reads literally.
    std::vector<std::string> cleared = {Host("T/"), Host("T/f")};
    cleared.insert(cleared.end(), all.begin(), all.end());
    if (TheProgram().Windows())
      for (std::string& line : cleared) line = "\\\\?\\" + line;
    std::sort(cleared.begin(), cleared.end());
    EXPECT_EQ(listed, cleared) << Printable(stream);
  } else {
    EXPECT_EQ(before, "") << Printable(stream);
  }

  const std::string start =
      std::to_string(c.folders) +
      (c.folders == 1 ? " versteckter oder System-Ordner nicht durchsucht ("
                      : " versteckte oder System-Ordner nicht durchsucht (");
  const std::string more =
      c.folders > 3 ? " und " + std::to_string(c.folders - 3) + " weitere" : "";
  const std::string finish =
      more + "); " + std::string(1, OptionChar()) + "H durchsucht auch sie";
  ASSERT_TRUE(note.starts_with(start) && note.ends_with(finish))
      << Printable(note);
  // Which three of more is the threads' choice.
  std::vector<std::string> named;
  std::istringstream names(
      note.substr(start.size(), note.size() - start.size() - finish.size()));
  for (std::string name; std::getline(names, name, ',');)
    named.push_back(name.substr(name.front() == ' '));
  EXPECT_EQ(named.size(), static_cast<std::size_t>(std::min(c.folders, 3)))
      << Printable(note);
  std::sort(named.begin(), named.end());
  EXPECT_EQ(std::unique(named.begin(), named.end()), named.end())
      << Printable(note);
  for (const std::string& name : named)
    EXPECT_NE(std::find(all.begin(), all.end(), name), all.end())
        << name << " is no folder passed over";
}

INSTANTIATE_TEST_SUITE_P(Table, PassedOverNoteTest,
                         testing::Values(NoteCase{"OneInAFile", 1, false},
                                         NoteCase{"ThreeInAFile", 3, false},
                                         NoteCase{"FiveInAFile", 5, false},
                                         NoteCase{"OneInAPipe", 1, true},
                                         NoteCase{"ThreeInAPipe", 3, true},
                                         NoteCase{"FiveInAPipe", 5, true}),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
