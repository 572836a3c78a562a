// The rules for failures: the failure lines and notes on standard error,
// each written whole with one call, so that nothing else can come between
// its parts; IOCheck after every console step, EndRun at the end, FailRun
// when the run cannot go on. Standard error is not checked like the
// console: when it cannot take a line, the exit code still tells.
#include <cstring>
#include <string>
#include <thread>

#include "console/change_list.h"
#include "console/console.h"
#include "console/shown.h"
#include "console/state.h"
#include "console/status.h"
#include "console/streams.h"

namespace console {
namespace {

// A line on standard error, written with one call; false when it could not
// be written.
bool WriteErrorLine(const Text& text) {
  sys::Handle error = theConsole.ToError.Handle();
  if (error == sys::kInvalidHandleValue) return false;
  const bool toConsole = sys::IsConsole(error);
  // On one screen, the line must not run on from an unfinished echo.
  std::string line(theConsole.Dialogue->EndOpenLine(error));
  line += Rendered(text, toConsole ? Form::kConsole : Form::kFile);
  line += sys::kOutputLineEnd;
  return theConsole.Error.WriteText(error, toConsole, line);
}

}  // namespace
}  // namespace console

void ReportFailureLine(const Text& text) {
  console::theConsole.FailureLines.fetch_add(1, std::memory_order_relaxed);
  console::WriteErrorLine(text);
}

void ReportFailure(const std::string& what, const std::string& name,
                   sys::Dword code) {
  ReportFailureLine(what + Shown(name) + ": " + sys::DescribeError(code));
}

std::uint64_t FailuresReported() {
  return console::theConsole.FailureLines.load(std::memory_order_relaxed);
}

namespace console {
namespace {

// Standard output could not take the program's text.
constexpr const char* kOutputFailed = "Ausgabe nicht geschrieben: ";

// The failure that waits: the output's, standard output's or the echo's on
// standard error, before the input's. onOutput: it is the output's.
sys::Dword TakeFailure(bool& onOutput) {
  const sys::Dword output = theConsole.ToOutput.Failure.Take();
  const sys::Dword error = theConsole.ToError.Failure.Take();
  const sys::Dword input = theConsole.InputFailure.Take();
  onOutput = output != 0 || error != 0;
  return output != 0 ? output : error != 0 ? error : input;
}

void FailOnExhaustedStack() { FailRun(theConsole.StackReport.load()); }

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

// Said on standard error, since standard output is what failed: a run that
// ends with exit code 1 without a word leaves its user guessing.
// A list that lost lines says how many, so that its reader knows that it
// cannot set every bit again.
void ReportOutputFailure(sys::Dword code) {
  std::string line = std::string(kOutputFailed) + sys::DescribeError(code);
  bool looked = false;
  if (const std::uint64_t lacking = LinesLacking(looked); lacking == 1)
    line += looked ? "; der Liste fehlt 1 Eintrag"
                   : "; der Liste fehlt 1 Eintrag, dessen Schreibschutz "
                     "entfernt wurde";
  else if (lacking > 1)
    line += "; der Liste fehlen " + std::to_string(lacking) +
            (looked ? " Einträge"
                    : " Einträge, deren Schreibschutz entfernt wurde");
  WriteErrorLine(line);
}

// report on a line of its own on standard error, from a buffer on the stack.
void WriteReportToError(const char* report) {
  char line[256];
  std::size_t length = 0;
  for (const char* c = report; *c && length + 2 < sizeof line; ++c)
    line[length++] = *c;
  std::memcpy(line + length, sys::kOutputLineEnd.data(),
              sys::kOutputLineEnd.size());
  length += sys::kOutputLineEnd.size();
  const sys::Handle error = theConsole.ToError.Handle();
  if (error != sys::kInvalidHandleValue)
    StandardSink::Write(error, sys::IsConsole(error), {line, length});
}

}  // namespace
}  // namespace console

void IOCheck() {
  using console::theConsole;
  bool onOutput = false;
  const sys::Dword code = console::TakeFailure(onOutput);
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
  report += sys::kOutputLineEnd;
  if (console::Writing writing(theConsole.Writes); writing)
    theConsole.Dialogue->Append(writing, report);
  EndRun(1);
}

void EndRun(unsigned exitCode) {
  using console::theConsole;
  // Output held back for a file or a pipe leaves only now; when it cannot,
  // the run failed even if nothing went wrong before.
  if (console::Writing writing(theConsole.Writes); writing) {
    theConsole.Dialogue->Flush(writing);
    console::FlushChangeList(writing);
  }
  bool onOutput = false;
  const sys::Dword code = console::TakeFailure(onOutput);
  if (code != 0 && onOutput) {
    console::ReportOutputFailure(code);
    exitCode = 1;
  }
  // Interrupted where no walk looked, as during the help screen: it ends as
  // the interrupt ends a run, all the same.
  if (sys::Interrupted()) {
    console::EndStatusLine();
    sys::EndAsInterrupted();
  }
  sys::EndProcess(exitCode);
}

void FailRun(const char* report) {
  using console::theConsole;
  if (!theConsole.Writes.Close()) {
    for (;;) std::this_thread::yield();  // until the first ends the process
  }
  // Every other writer has left: the streams are this thread's now.
  const console::Writing sole(theConsole.Writes,
                              console::Writing::AfterClose{});
  // What the run changed before it failed belongs in the list all the same;
  // the writers that held its lock have left, and this thread may be one.
  console::FlushChangeListAlone();
  for (std::string_view part :
       {sys::kOutputLineEnd, std::string_view(report), sys::kOutputLineEnd})
    theConsole.Dialogue->Append(sole, part);
  theConsole.Dialogue->Flush(sole);
  // Where standard output has failed, the report goes to standard error.
  if (theConsole.ToOutput.Failure.Waiting() ||
      theConsole.ToError.Failure.Waiting())
    console::WriteReportToError(report);
  sys::EndProcess(1);
}

bool WriteNoteLine(const Text& text) {
  using console::theConsole;
  if (console::Writing writing(theConsole.Writes); writing) {
    theConsole.Dialogue->Flush(writing);
    console::FlushChangeList(writing);
  }
  IOCheck();
  sys::Handle error = theConsole.ToError.Handle();
  return console::WriteErrorLine(text) && sys::IsConsole(error);
}

void FailRunOnStackExhaustion(const char* report) {
  console::theConsole.StackReport = report;
  sys::OnStackExhausted(console::FailOnExhaustedStack);
}
