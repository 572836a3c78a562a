// Standard output and standard error, each with one owner that every
// writer to it goes through, and the two 128-byte streams of the echo and
// of the answers. Each keeps its own failure, or says it to its caller,
// and calls nothing above them: what a failure means is IOCheck's.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

#include "console/gate.h"
#include "platform/platform.h"

namespace console {

inline constexpr sys::Dword kBufferSize = 128;
inline constexpr char kEndOfInput = 26;

// The code recorded for a failure whose call left none of its own.
inline constexpr sys::Dword kNoErrorCode = 0xFFFF0001;

// The latest failure of one handle's owner, until IOCheck takes it. The
// failure path may read it on any thread.
class IOFailure {
 public:
  void Record(sys::Dword code);
  // The code, 0 when none waits.
  sys::Dword Take();
  bool Waiting() const { return Code.load(std::memory_order_acquire) != 0; }

 private:
  std::atomic<sys::Dword> Code = 0;
};

// A standard handle that output goes to, and the one way to it for every
// writer there: the echo's stream, the list of changes, the status line,
// the failure lines and the failure path's report. It keeps the mark of a
// line left unended on it. A write is one call and takes no lock, so that
// the failure path and the interrupt's handler may write too. It keeps the
// failure its writers record; what that means is IOCheck's to say.
class StandardSink {
 public:
  explicit StandardSink(sys::Dword which) : Which(which) {}
  // Looked up at each use: kInvalidHandleValue where there is none.
  sys::Handle Handle() const { return sys::StandardHandle(Which); }
  // bytes with one call to handle, this sink's as its writer found it: a
  // console takes them as characters. False, the system's code left, when
  // they were not written.
  static bool Write(sys::Handle handle, bool console, std::string_view bytes);

  // Whether the last text on it left its line unended; a line ended by the
  // user's RETURN is closed too.
  void MarkLineOpen(bool open) {
    Unended.store(open, std::memory_order_relaxed);
  }
  bool LineOpen() const { return Unended.load(std::memory_order_relaxed); }

  // A write to it failed with code (the system's last one where 0).
  void Fail(sys::Dword code) { Failure.Record(code); }
  IOFailure Failure;

 private:
  const sys::Dword Which;
  std::atomic<bool> Unended = false;
};

// The echo's stream, on standard output's sink or, with a list of changes,
// on standard error's; written through after every operation only when it
// is a console, so that a file, a pipe or another device gets whole
// blocks. Only who holds a Writing changes it.
class OutputStream {
 public:
  explicit OutputStream(StandardSink& sink) : Sink(&sink) {}

  // Opens the stream at its first use; false, recorded on its sink, when
  // it cannot be.
  bool Open(const Writing& writing);
  // Whether the open stream goes to a console: it then gets the characters
  // of a text, else the bytes of the OEM code page.
  bool ToConsole() const { return Console; }
  // Bytes already in the stream's form; dropped when it is not open.
  void Append(const Writing& writing, std::string_view bytes);
  void FlushIfWriteThrough(const Writing& writing);
  void Flush(const Writing& writing);

  // The stream writes to standard error, to leave standard output to the
  // list of changes; before its first write.
  void DialogueToStandardError(StandardSink& error) {
    if (!Opened.load(std::memory_order_relaxed)) Sink = &error;
  }
  // The line end that a line written to other must begin with: where the
  // last text left its line unended on the same screen, that line is
  // closed so. From any thread.
  std::string_view EndOpenLine(sys::Handle other);

  // The mark of its sink: whether the last text left its line unended.
  void MarkLineOpen(bool open) { Sink->MarkLineOpen(open); }
  bool LineOpen() const { return Sink->LineOpen(); }
  sys::Handle Handle() const {
    return Opened.load(std::memory_order_acquire) ? Target
                                                  : sys::kInvalidHandleValue;
  }

 private:
  bool WritePending();
  sys::Dword Take(std::string_view bytes, sys::Dword room) const;

  StandardSink* Sink;  // changed only before Opened
  std::atomic<bool> Opened = false;
  sys::Handle Target = nullptr;  // the sink's, set once, before Opened
  bool Console = false;
  char Buffer[kBufferSize] = {};
  sys::Dword Pending = 0;
};

// Standard input through a 128-byte buffer. End of input is a marker byte
// that is never taken, so that once met it is met by every later read
// without asking the system again.
class InputStream {
 public:
  // A failure to read is recorded in failure.
  char Peek(IOFailure& failure);
  void Take() { ++At; }
  // What the buffer holds: [Position(), Count()) is still unread.
  sys::Dword Position() const { return At; }
  sys::Dword Count() const { return Filled; }
  char Byte(sys::Dword at) const { return Buffer[at]; }

 private:
  bool Opened = false;
  sys::Handle Target = nullptr;
  char Buffer[kBufferSize] = {};
  sys::Dword At = 0;
  sys::Dword Filled = 0;
};

}  // namespace console
