// Output to a pipe leaves in blocks of 128 bytes: the question stays held
// back while the program waits for its answer, but for any block it fills.
// So does output to a device that is no terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

class OutputBlocksTest : public TreeTest {
 protected:
  // The answer is end of input, given some time after the program has
  // written wholeBlocks blocks, however long it takes to start.
  Outcome AskAndWait(const std::string& folder, std::size_t wholeBlocks) {
    Launch launch;
    launch.args = ExpandArgs(*this, {"{P:" + folder + "}", "/s"});
    launch.holdInputMs = 1500;
    launch.holdFromOutput = 128 * wholeBlocks;
    return RunProgram(launch);
  }
};

TEST_F(OutputBlocksTest, QuestionIsHeldBackWhileWaiting) {
  Lay("-. -T/");
  Outcome outcome = AskAndWait("T", 0);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(outcome.outputWhileHeld, "");
  EXPECT_EQ(MatchOutput(*this, "{ASK:T}", outcome.output), "");
}

TEST_F(OutputBlocksTest, FullBlocksOfTheQuestionLeaveAtOnce) {
  const std::string folder(150, 'L');
  Lay("-. -" + folder + "/");
  Outcome outcome = AskAndWait(folder, 1);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  const std::size_t whole = outcome.output.size() / 128 * 128;
  ASSERT_GE(whole, 128u);
  EXPECT_EQ(outcome.outputWhileHeld, outcome.output.substr(0, whole))
      << "whole blocks before the answer, the rest after it";
  EXPECT_EQ(MatchOutput(*this, "{ASK:" + folder + "}", outcome.output), "");
}

// The bytes of each write to standard output that strace saw, in order.
std::vector<std::string> WritesToOutput(const fs::path& trace) {
  static const std::regex write(R"re(write\(1, "((?:\\x[0-9a-f]{2})*)")re");
  std::vector<std::string> writes;
  std::ifstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, write)) continue;
    std::string bytes;
    const std::string hex = match[1];
    for (std::size_t i = 0; i + 3 < hex.size(); i += 4)
      bytes += static_cast<char>(std::stoi(hex.substr(i + 2, 2), nullptr, 16));
    writes.push_back(bytes);
  }
  return writes;
}

// The null device is a character device, as a terminal is, but no one
// reads it: the echo of a wide folder once went there a write per name.
TEST_F(OutputBlocksTest, EchoToANullDeviceLeavesInBlocks) {
  if (!RunsOn(Only::Posix)) GTEST_SKIP() << "the calls of the Linux build";
  const std::string strace = Strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  std::string words = "-. -T/";
  for (int i = 0; i < 40; ++i)
    words += " -T/entry-of-a-wide-folder-" + std::to_string(i);
  Lay(words);
  const std::vector<std::string> args = ExpandArgs(*this, {"{P:T}", "/v"});
  const Outcome piped = Clear(*this, {"{P:T}", "/v"});
  ASSERT_EQ(piped.exitCode, 0) << piped.errors;
  ASSERT_GT(piped.output.size(), 3 * 128u);

  const fs::path trace = base().string() + "-trace";
  Launch launch;
  launch.executable = strace;
  launch.args = {"-f",
                 "-qq",
                 "-e",
                 "trace=write",
                 "-e",
                 "signal=none",
                 "-xx",
                 "-s",
                 "4096",
                 "-o",
                 trace.string(),
                 "/bin/sh",
                 "-c",
                 "exec \"$0\" \"$@\" >/dev/null",
                 TheProgram().path};
  launch.args.insert(launch.args.end(), args.begin(), args.end());
  launch.in = Input::Null;
  const Outcome outcome = RunProgram(launch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  const std::vector<std::string> writes = WritesToOutput(trace);
  fs::remove(trace);
  std::string written;
  for (const std::string& bytes : writes) written += bytes;
  EXPECT_EQ(written, piped.output);
  ASSERT_FALSE(writes.empty());
  for (std::size_t k = 0; k + 1 < writes.size(); ++k)
    EXPECT_EQ(writes[k].size(), 128u) << "write " << k;
  EXPECT_LE(writes.back().size(), 128u);
}

}  // namespace
