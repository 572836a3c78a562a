// The console: every text on its way out is converted to the OEM code page;
// the only input is one answer line and the pause's line. A failure of any of
// these ends the run (see IOCheck), so none of them reports one.
#pragma once

#include <string>

#include "platform/platform.h"

std::string ConvertToOem(const std::string& text);

void WriteOem(const std::string& text);
void WriteOemLine(const std::string& text);
void NewLineWriteOem(const std::string& text);

std::string ReadAnswer();
void WaitForReturn();

// text with every control character (C0, DEL and C1) as "?": for a name
// of the tree or a target, wherever one is shown.
std::string Shown(const std::string& text);

// Writes text as one line on standard error and marks the run as failed;
// on a screen that standard output shares, never on the same line as an
// unfinished echo.
void ReportFailureLine(const std::string& text);
// what + the name shown safely + ": " + the German text for code.
void ReportFailure(const std::string& what, const std::string& name,
                   sys::Dword code);
bool AnyFailureReported();

// Whether standard error is a terminal or console, where a status line can
// be rewritten in place.
bool StatusCanBeShown();
// Shows text as the status line, in place of the one before, cut to the
// width of the window; a line written to standard error meanwhile takes
// its place.
void ShowStatus(const std::string& text);
// Takes the status line off the screen.
void ClearStatus();
// Writes text as a line of its own on standard error, in place of the
// status line if one is shown; no failure.
void WriteNoteLine(const std::string& text);

// Takes the failure path when a console step has failed since the last check:
// a report on standard output, pending output written, exit code 1.
void IOCheck();

// The report of a run out of memory or stack.
inline constexpr const char* kOutOfMemory = "Nicht genug Speicher";

// The failure path for a run that cannot go on (report is plain ASCII): the
// output still pending, then report on a line of its own, exit code 1.
// Allocates nothing, so it serves a run that is out of memory, and calls
// nothing that a signal handler may not. The first call ends the run: a
// thread that comes second, or reports a failure after it, writes nothing.
[[noreturn]] void FailRun(const char* report);

// Takes FailRun(report) when the stack runs out.
void FailRunOnStackExhaustion(const char* report);

// Ends the process with exitCode after writing what is still pending; with
// exit code 1 when that last write fails.
[[noreturn]] void EndRun(unsigned exitCode);
