#include <string>
#include <thread>

#include "console/console.h"
#include "console/console_internal.h"

namespace console {

std::atomic<bool> ending = false;
std::atomic<int> writing = 0;

namespace {

// Standard output could not take the program's text.
constexpr const char* kOutputFailed = "Ausgabe nicht geschrieben: ";

sys::Dword pendingIOError = 0;
bool pendingOnOutput = false;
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

// Takes the failure waiting for IOCheck; 0 when there is none.
sys::Dword TakeIOError(bool& onOutput) {
  const sys::Dword code = pendingIOError;
  onOutput = pendingOnOutput;
  pendingIOError = 0;
  pendingOnOutput = false;
  return code;
}

// Said on standard error, since standard output is what failed: a run that
// ends with exit code 1 without a word leaves its user guessing.
void ReportOutputFailure(sys::Dword code) {
  WriteErrorLine(std::string(kOutputFailed) + sys::DescribeError(code));
}

}  // namespace

void RecordIOError(sys::Dword code) {
  pendingIOError = code != 0 ? code : kNoErrorCode;
}

void RecordOutputError(sys::Dword code) {
  RecordIOError(code);
  pendingOnOutput = true;
}

bool OutputFailed() { return pendingOnOutput; }

}  // namespace console

void IOCheck() {
  bool onOutput = false;
  const sys::Dword code = console::TakeIOError(onOutput);
  if (code == 0) return;
  if (onOutput) {
    console::ReportOutputFailure(code);
    EndRun(1);
  }
  // The report goes the way of all output, unconverted; should standard
  // output fail now, EndRun says so on standard error.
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
  console::FlushPendingOutput();
  console::FlushChangeList();
  bool onOutput = false;
  const sys::Dword code = console::TakeIOError(onOutput);
  if (code != 0 && onOutput) {
    console::ReportOutputFailure(code);
    exitCode = 1;
  }
  sys::EndProcess(exitCode);
}

void FailRun(const char* report) {
  if (console::ending.exchange(true)) {
    for (;;) std::this_thread::yield();  // until the first ends the process
  }
  while (console::writing != 0) std::this_thread::yield();
  // What the run changed before it failed belongs in the list all the same.
  console::FlushChangeList();
  console::AppendOutput(sys::kOutputLineEnd);
  console::AppendOutput(report);
  console::AppendOutput(sys::kOutputLineEnd);
  console::FlushPendingOutput();
  // Where standard output has failed, the report goes to standard error,
  // from a buffer on the stack.
  if (console::OutputFailed()) {
    char line[256];
    std::size_t length = 0;
    for (const char* c = report; *c && length + 2 < sizeof line; ++c)
      line[length++] = *c;
    for (char c : sys::kOutputLineEnd) line[length++] = c;
    const sys::Handle error = sys::StandardHandle(sys::kStandardError);
    if (error != sys::kInvalidHandleValue) {
      if (sys::IsConsole(error))
        sys::WriteToConsole(error, {line, length});
      else
        sys::WriteBytes(error, line, static_cast<sys::Dword>(length));
    }
  }
  sys::EndProcess(1);
}

void FailRunOnStackExhaustion(const char* report) {
  console::stackReport = report;
  sys::OnStackExhausted(console::FailOnExhaustedStack);
}
