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

// Takes the failure path when a console step has failed since the last check:
// a report on standard output, pending output written, exit code 1.
void IOCheck();

// The failure path for a run that cannot go on (report is plain ASCII): the
// output still pending, then report on a line of its own, exit code 1.
// Allocates nothing, so it serves a run that is out of memory, and calls
// nothing that a signal handler may not.
[[noreturn]] void FailRun(const char* report);

// Takes FailRun(report) when the stack runs out.
void FailRunOnStackExhaustion(const char* report);

// Ends the process with exitCode after writing what is still pending; with
// exit code 1 when that last write fails.
[[noreturn]] void EndRun(unsigned exitCode);
