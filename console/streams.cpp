#include "console/streams.h"

#include <cstring>
#include <thread>
#include <utility>

namespace console {
namespace {

// The writes under way on this thread: a thread that fails in the middle
// of one, as when its stack runs out, waits for none of its own.
thread_local unsigned writesHere = 0;

}  // namespace

bool Gate::Enter() {
  unsigned word = Word.load(std::memory_order_relaxed);
  do {
    if (word & kEnding) return false;
  } while (!Word.compare_exchange_weak(word, word + kWriter,
                                       std::memory_order_acquire,
                                       std::memory_order_relaxed));
  ++writesHere;
  return true;
}

void Gate::Leave() {
  --writesHere;
  Word.fetch_sub(kWriter, std::memory_order_release);
}

bool Gate::Close() {
  if (Word.fetch_or(kEnding, std::memory_order_acq_rel) & kEnding) return false;
  while (Word.load(std::memory_order_acquire) / kWriter != writesHere)
    std::this_thread::yield();
  return true;
}

void Gate::MarkStatusShown(bool shown) {
  if (shown)
    Word.fetch_or(kStatusShown, std::memory_order_relaxed);
  else
    Word.fetch_and(~kStatusShown, std::memory_order_relaxed);
}

bool Gate::TakeStatusShown() {
  return Word.fetch_and(~kStatusShown, std::memory_order_acq_rel) &
         kStatusShown;
}

void IOFailure::Record(sys::Dword code) {
  Code.store(code != 0 ? code : kNoErrorCode, std::memory_order_release);
}

sys::Dword IOFailure::Take() {
  // After every console step: the usual answer costs no write.
  if (Code.load(std::memory_order_acquire) == 0) return 0;
  return Code.exchange(0, std::memory_order_acq_rel);
}

bool StandardSink::Write(sys::Handle handle, bool console,
                         std::string_view bytes) {
  return console ? sys::WriteToConsole(handle, bytes)
                 : sys::WriteBytes(handle, bytes.data(),
                                   static_cast<sys::Dword>(bytes.size()));
}

bool StandardSink::Open(const Writing&) {
  if (Opened()) return true;
  sys::Handle handle = Handle();
  if (handle == sys::kInvalidHandleValue) {
    Fail(sys::GetLastError());
    return false;
  }
  if (sys::FileTypeOf(handle) == sys::kFileTypeUnknown) {
    sys::Dword code = sys::GetLastError();
    sys::Close(handle);
    Fail(code);
    return false;
  }
  Target = handle;
  Console = sys::IsConsole(handle);
  IsOpen.store(true, std::memory_order_release);
  return true;
}

std::string_view StandardSink::EndOpenLine(sys::Handle other) {
  const sys::Handle own = IsOpen.load(std::memory_order_acquire)
                              ? Target
                              : sys::kInvalidHandleValue;
  if (!LineOpen() || !sys::IsSameConsole(own, other)) return {};
  MarkLineOpen(false);
  return sys::kOutputLineEnd;
}

bool StandardSink::WritePending() {
  if (Pending == 0) return true;
  sys::Dword count = Pending;
  Pending = 0;
  if (Write(Target, Console, {Buffer, count})) return true;
  Fail(sys::GetLastError());
  return false;
}

// How much of bytes goes into room: all of it that fits, but for a console
// never part of a character, which it would show as a broken one.
sys::Dword StandardSink::Take(std::string_view bytes, sys::Dword room) const {
  if (bytes.size() <= room) return static_cast<sys::Dword>(bytes.size());
  sys::Dword take = room;
  // A character has three bytes after its first at most.
  for (int k = 0; Console && k < 3 && take > 0 &&
                  (static_cast<unsigned char>(bytes[take]) & 0xC0) == 0x80;
       ++k)
    --take;
  return take;
}

void StandardSink::Append(const Writing& writing, std::string_view bytes) {
  if (!Open(writing)) return;  // the bytes are dropped
  while (!bytes.empty()) {
    sys::Dword take = Take(bytes, kBufferSize - Pending);
    std::memcpy(Buffer + Pending, bytes.data(), take);
    Pending += take;
    bytes.remove_prefix(take);
    if (!bytes.empty() && !WritePending()) return;  // the rest dropped
  }
  if (Pending == kBufferSize) WritePending();
}

void StandardSink::FlushIfWriteThrough(const Writing&) {
  if (Opened() && Console) WritePending();
}

void StandardSink::Flush(const Writing&) {
  if (Opened()) WritePending();
}

void StandardSink::StartHolding(sys::Handle handle, bool console) {
  Holding.With([&](Held& held) {
    held.Handle = handle;
    held.Console = console;
    if (!console) {
      held.Bytes.reserve(kBlock * 4);
      Writer.Block.reserve(kBlock * 4);
    }
  });
}

// A write of the held lines failed: recorded at once, so that the walks
// stop before their next entry.
void StandardSink::FailHeld() {
  Fail(sys::GetLastError());
  Refused.store(true, std::memory_order_relaxed);
}

// Once a write failed the sink takes no more pieces, and counts each item
// it lacks instead: those of the lost block, and those still held.
void StandardSink::MarkFailed(Held& held, std::uint64_t lost) {
  held.Failed = true;
  held.Lost += lost + held.Count;
  held.Bytes.clear();
  held.Count = 0;
}

// A full block taken out of the held lines, to be written by the writer
// alone. Its bytes are the writer's Block, swapped for the held ones: the
// two buffers take turns, so that a walk low on memory allocates none.
struct StandardSink::FullBlock {
  std::unique_lock<std::mutex> Writing;
  sys::Handle Handle = nullptr;
  std::uint64_t Count = 0;
};

// Takes a full block out for the writer: at once where the writer is free;
// where it is busy, only once a second block has filled, so that the
// walk's threads go on meanwhile and the writer takes what filled when it
// is done.
StandardSink::FullBlock StandardSink::TakeFull(Held& held) {
  FullBlock block;
  if (held.Failed || held.Bytes.size() < kBlock) return block;
  std::unique_lock writer(Writer.Lock, std::try_to_lock);
  if (!writer) {
    if (held.Bytes.size() < 2 * kBlock) return block;
    writer.lock();
  }
  block.Writing = std::move(writer);
  block.Handle = held.Handle;
  Writer.Block.swap(held.Bytes);
  block.Count = std::exchange(held.Count, 0);
  return block;
}

// Written with the held lines' lock let go, so that the walk's other
// threads go on handing theirs over meanwhile; then the next block, where
// one filled.
void StandardSink::WriteBlocks(FullBlock block) {
  while (block.Writing) {
    bool written = false;
    if (!Writer.Failed) {
      written = Write(block.Handle, false, Writer.Block);
      if (!written) FailHeld();
      Writer.Failed = !written;
    }
    Writer.Block.clear();
    block.Writing.unlock();
    block = Holding.With([&](Held& held) {
      if (!written) MarkFailed(held, block.Count);
      return TakeFull(held);
    });
  }
}

void StandardSink::Hold(const Writing&, std::string_view pieces,
                        std::uint64_t count) {
  WriteBlocks(Holding.With([&](Held& held) {
    FullBlock block;
    if (held.Handle == sys::kInvalidHandleValue) return block;
    if (held.Failed) {
      held.Lost += count;
      return block;
    }
    held.Bytes += pieces;
    held.Count += count;
    return TakeFull(held);
  }));
}

void StandardSink::WriteNow(const Writing&, StandardSink& after,
                            std::string_view piece) {
  Holding.With([&](Held& held) {
    if (held.Handle == sys::kInvalidHandleValue) return;
    if (held.Failed) {
      ++held.Lost;
      return;
    }
    // Under the lock: no other piece comes between the line closed and
    // this one.
    std::string bytes(after.EndOpenLine(held.Handle));
    bytes += piece;
    if (Write(held.Handle, held.Console, bytes)) return;
    FailHeld();
    MarkFailed(held, 1);
  });
}

// Where no other thread writes, or none can reach the sink any more: no
// block is under way, and the writer's mark is read without its lock.
void StandardSink::FlushBytes(Held& held) {
  if (held.Bytes.empty() || held.Failed) return;
  if (!Writer.Failed) {
    if (Write(held.Handle, false, held.Bytes)) {
      held.Bytes.clear();
      held.Count = 0;
      return;
    }
    FailHeld();
  }
  Writer.Failed = true;
  MarkFailed(held, 0);
}

void StandardSink::FlushHeld(const Writing& writing) {
  if (writing) Holding.With([&](Held& held) { FlushBytes(held); });
}

void StandardSink::FlushHeldAlone() { FlushBytes(Holding.Alone()); }

std::uint64_t StandardSink::Lost() {
  return Holding.With([](const Held& held) { return held.Lost; });
}

char InputStream::Peek(IOFailure& failure) {
  if (!Opened) {
    sys::Handle handle = sys::StandardHandle(sys::kStandardInput);
    if (handle == sys::kInvalidHandleValue) {
      failure.Record(sys::GetLastError());
      return kEndOfInput;
    }
    Target = handle;
    Opened = true;
  }
  if (At == Filled) {
    sys::Dword got = 0;
    if (!sys::ReadBytes(Target, Buffer, kBufferSize, got)) {
      sys::Dword code = sys::GetLastError();
      if (code != sys::kErrorBrokenPipe) {
        failure.Record(code);
        return kEndOfInput;
      }
      got = 0;
    }
    At = 0;
    Filled = got;
    if (got == 0) {
      Buffer[0] = kEndOfInput;
      Filled = 1;
    }
  }
  return Buffer[At];
}

}  // namespace console
