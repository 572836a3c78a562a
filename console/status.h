// The status line on standard error, and the lines that take its place.
#pragma once

#include <string>

#include "console/console.h"
#include "console/streams.h"
#include "platform/platform.h"

namespace console {

// Standard error's one client for the status line and the lines that take
// its place: where it is a terminal or console, as wide as it says.
class StandardError final : public StatusTerminal {
 public:
  StandardError(StandardSink& sink, Gate& writes)
      : Sink(sink), Writes(writes) {}
  unsigned Columns() override;
  void Write(const std::string& bytes, bool status) override;
  // Writes rendered, text in the form for a console or else for a file, to
  // error, the sink's handle, whole and with one call, in place of the
  // status line where one is shown; false when it could not be written.
  bool WriteText(sys::Handle error, bool toConsole,
                 const std::string& rendered);
  // Ends a status line shown on it with a line end, calling only what a
  // signal handler may.
  void EndLine();

 private:
  // status: the bytes leave a status line shown.
  bool Put(sys::Handle error, bool toConsole, const std::string& bytes,
           bool status);
  StandardSink& Sink;
  Gate& Writes;
};

// Ends a status line shown on standard error with a line end, calling only
// what a signal handler may.
void EndStatusLine();

}  // namespace console
