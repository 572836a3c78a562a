// Standard output and standard error, each with one owner that every
// writer to it goes through and that holds back its bytes, the gate that
// every write passes, and the 128-byte stream of the answers. Each keeps its
// own failure, or says it to its caller, and calls nothing above them: what a
// failure means is IOCheck's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "console/locked.h"
#include "platform/platform.h"

namespace console {

// Who writes to a standard handle this moment, and whether the run is
// ending: one atomic word, since the failure path and the interrupt
// handler read and change it where neither may wait for a lock.
class Gate {
 public:
  // A write to standard output or standard error may begin: false once
  // the run is ending, when nothing more is written.
  bool Enter();
  // That write is done.
  void Leave();
  // For the failure path: no write begins from now on, and those under way
  // on other threads are waited for, so that what they wrote, and what they
  // left, is the caller's alone. false when another call came first.
  bool Close();

  // Whether a status line stands unended on standard error; changed only
  // by a write that has entered.
  void MarkStatusShown(bool shown);
  // Takes the mark: true once for a status line shown.
  bool TakeStatusShown();

 private:
  static constexpr unsigned kEnding = 1;
  static constexpr unsigned kStatusShown = 2;
  static constexpr unsigned kWriter = 4;  // the writers under way, times it
  // A signal handler may change it only where no lock hides inside.
  static_assert(std::atomic<unsigned>::is_always_lock_free);
  std::atomic<unsigned> Word = 0;
};

// A write to a standard handle, for as long as it lives: it writes only
// while the gate lets it, and a sink is written only by one who holds it.
class Writing {
 public:
  explicit Writing(Gate& gate)
      : TheGate(gate), Entered(gate.Enter()), Allowed(Entered) {}
  // The failure path's, once Close has returned: the streams are its alone.
  struct AfterClose {};
  Writing(Gate& gate, AfterClose)
      : TheGate(gate), Entered(false), Allowed(true) {}
  ~Writing() {
    if (Entered) TheGate.Leave();
  }
  Writing(const Writing&) = delete;
  Writing& operator=(const Writing&) = delete;
  explicit operator bool() const { return Allowed; }

 private:
  Gate& TheGate;
  const bool Entered;
  const bool Allowed;
};

inline constexpr sys::Dword kBufferSize = 128;
// A file or a pipe gets the list's whole lines in blocks of about this
// size: a call per line would cost a walk of 200,000 changes its time five
// times over. Small, since what the walk changed after a block that could
// not be written is in no list.
inline constexpr std::size_t kBlock = 4096;
inline constexpr char kEndOfInput = 26;
// Keeps only this much of an answer, so that endless input cannot make the
// program grow; only a one-byte answer can be "J", so the outcome is the same.
inline constexpr std::size_t kMaxAnswerKept = 4096;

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
// writer there: the echo, the question and the pause, the list of
// changes, the status line, the failure lines and the failure path's
// report. It keeps the bytes held back for the handle, the mark of a line
// left unended on it and the failure its writers record; what a failure
// means is IOCheck's to say. Each write is one call. Its stream takes no
// lock, and its held lines have a way without one, so that the failure
// path and the interrupt's handler may write too.
class StandardSink {
 public:
  explicit StandardSink(sys::Dword which) : Which(which) {}
  // Looked up at each use: kInvalidHandleValue where there is none.
  sys::Handle Handle() const { return sys::StandardHandle(Which); }
  // bytes with one call to handle, this sink's as its writer found it: a
  // console takes them as characters. False, the system's code left, when
  // they were not written.
  static bool Write(sys::Handle handle, bool console, std::string_view bytes);

  // Its 128-byte stream, the echo's, the question's and the reports': written
  // through after every operation only when it is a console, so that a
  // file, a pipe or another device gets whole blocks. Only who holds a
  // Writing changes it.
  //
  // Opens the stream at its first use; false, the failure recorded, when it
  // cannot be.
  bool Open(const Writing& writing);
  bool Opened() const { return IsOpen.load(std::memory_order_relaxed); }
  // Whether the open stream goes to a console: it then gets the characters
  // of a text, else the bytes of the OEM code page.
  bool ToConsole() const { return Console; }
  // Bytes already in the stream's form; dropped when it is not open.
  void Append(const Writing& writing, std::string_view bytes);
  void FlushIfWriteThrough(const Writing& writing);
  void Flush(const Writing& writing);
  // The line end that a line written to other must begin with: where the
  // stream's last text left its line unended on the same screen, that line
  // is closed so. From any thread.
  std::string_view EndOpenLine(sys::Handle other);

  // Its held lines, the list's: whole pieces of a count of the client's
  // items each, handed over from any thread. A file or a pipe gets them in
  // blocks of kBlock, each written outside the lock by one writer at a time,
  // so that the others go on meanwhile; a console gets each piece at once.
  // Once a write failed nothing more is written, and each item handed over
  // is counted as lost instead.
  //
  // Where they go, before the first is handed over.
  void StartHolding(sys::Handle handle, bool console);
  void Hold(const Writing& writing, std::string_view pieces,
            std::uint64_t count);
  // One item's piece for a console, written at once; on the screen of
  // after, never after a line it left unended.
  void WriteNow(const Writing& writing, StandardSink& after,
                std::string_view piece);
  // What is held, written by the run's own thread while no other writes;
  // Alone without the lock, where no other thread can reach it any more
  // (see Locked::Alone).
  void FlushHeld(const Writing& writing);
  void FlushHeldAlone();
  // The items handed over that no write holds.
  std::uint64_t Lost();
  // Whether a write of the held lines failed, from the moment it did: from
  // any thread, without the lock.
  bool HeldFailed() const { return Refused.load(std::memory_order_relaxed); }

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
  struct Held {
    sys::Handle Handle = nullptr;  // set before the walks, never changed
    bool Console = false;
    std::string Bytes;        // whole pieces not yet written
    std::uint64_t Count = 0;  // the items in them
    bool Failed = false;
    std::uint64_t Lost = 0;
  };
  // Who writes a full block, one at a time. Its lock is taken with the held
  // lines' held, never the other way round.
  struct BlockWriter {
    std::mutex Lock;
    std::string Block;    // being written, else empty
    bool Failed = false;  // a write failed: no more are tried
  };
  struct FullBlock;

  bool WritePending();
  sys::Dword Take(std::string_view bytes, sys::Dword room) const;
  FullBlock TakeFull(Held& held);
  void WriteBlocks(FullBlock block);
  void FlushBytes(Held& held);
  void FailHeld();
  void MarkFailed(Held& held, std::uint64_t lost);

  const sys::Dword Which;
  std::atomic<bool> Unended = false;
  std::atomic<bool> IsOpen = false;
  sys::Handle Target = nullptr;  // set once, before IsOpen
  bool Console = false;
  char Buffer[kBufferSize] = {};
  sys::Dword Pending = 0;
  Locked<Held> Holding;
  BlockWriter Writer;
  std::atomic<bool> Refused = false;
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
