#include <string>
#include <thread>

#include "console/console.h"
#include "console/console_internal.h"

namespace console {

std::atomic<bool> ending = false;
std::atomic<int> writing = 0;

namespace {

sys::Dword pendingIOError = 0;
const char* stackReport = "";

void FailOnExhaustedStack() { FailRun(stackReport); }

// The umlauts of the German texts, spelled out.
std::string SpelledOut(const std::string& text) {
  static constexpr const char* kUmlauts[][2] = {
      {"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"Ä", "Ae"},
      {"Ö", "Oe"}, {"Ü", "Ue"}, {"ß", "ss"}};
  std::string result = text;
  for (const auto& [umlaut, spelled] : kUmlauts)
    for (std::size_t at; (at = result.find(umlaut)) != std::string::npos;)
      result.replace(at, std::string_view(umlaut).size(), spelled);
  return result;
}

}  // namespace

void RecordIOError(sys::Dword code) {
  pendingIOError = code != 0 ? code : kNoErrorCode;
}

}  // namespace console

void IOCheck() {
  if (console::pendingIOError == 0) return;
  sys::Dword code = console::pendingIOError;
  console::pendingIOError = 0;
  // The report goes the way of all output, unconverted; when standard output
  // is what failed it is lost, and the exit code alone tells.
  std::string report =
      "E/A-Fehler " + std::to_string(code) + ": " + sys::DescribeError(code);
  if (sys::kAsciiConsoleReport) report = console::SpelledOut(report);
  console::AppendOutput(report);
  console::AppendOutput(sys::kOutputLineEnd);
  EndRun(1);
}

void EndRun(unsigned exitCode) {
  // Output held back for a file or a pipe leaves only now; when it cannot,
  // the run failed even if nothing went wrong before.
  if (!console::FlushPendingOutput()) exitCode = 1;
  sys::ExitProcess(exitCode);
}

void FailRun(const char* report) {
  if (console::ending.exchange(true)) {
    for (;;) std::this_thread::yield();  // until the first ends the process
  }
  while (console::writing != 0) std::this_thread::yield();
  console::AppendOutput(sys::kOutputLineEnd);
  console::AppendOutput(report);
  console::AppendOutput(sys::kOutputLineEnd);
  EndRun(1);
}

void FailRunOnStackExhaustion(const char* report) {
  console::stackReport = report;
  sys::OnStackExhausted(console::FailOnExhaustedStack);
}
