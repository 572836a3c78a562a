// Shared by the files of console/ only.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/platform.h"

namespace console {

inline constexpr sys::Dword kBufferSize = 128;
inline constexpr char kEndOfInput = 26;

// The code recorded for a failure whose call left none of its own.
inline constexpr sys::Dword kNoErrorCode = 0xFFFF0001;

// Keeps only this much of an answer, so that endless input cannot make the
// program grow; only a one-byte answer can be "J", so the outcome is the same.
inline constexpr std::size_t kMaxAnswerKept = 4096;

struct InputStream {
  bool Open = false;
  sys::Handle Handle = nullptr;
  char Buffer[kBufferSize];
  sys::Dword Position = 0;
  sys::Dword Count = 0;
};

extern InputStream in;

// Set by the first FailRun: from then on nothing else is written.
extern std::atomic<bool> ending;
// Failure lines being written this moment, which FailRun lets finish.
extern std::atomic<int> writing;

// Writes rendered, text in the form for a console or else for a file, to
// standard error, error, whole and with one call, in place of the status
// line where one is shown; false when it could not be written.
bool WriteErrorText(sys::Handle error, bool toConsole,
                    const std::string& rendered);

// Keeps the latest failure code of standard input or of standard output
// until IOCheck takes it.
void RecordIOError(sys::Dword code);
void RecordOutputError(sys::Dword code);
// Whether a failure of standard output waits for IOCheck.
bool OutputFailed();

// The two forms a text takes: the characters for a console, the bytes of
// EncodeForFile for a file or a pipe.
enum class Form { kConsole, kFile };
std::string Rendered(const Text& text, Form form);
// Appends the program's own text in form.
void AppendOwn(std::string_view own, Form form, std::string& out);
// Appends name in form, each control character there as "?".
void AppendShown(std::string_view name, Form form, std::string& out);

// A line on standard error, written with one call; false when it could not
// be written.
bool WriteErrorLine(const Text& text);

// Bytes of the output stream, already in its form.
void AppendOutput(std::string_view bytes);
void FlushIfWriteThrough();
void FlushPendingOutput();  // a failure waits for IOCheck or EndRun
void AppendLineEnd();

// Whether the last text written to standard output left its line unended,
// and on which handle; a line ended by the user's RETURN is closed too.
bool OutputLineOpen();
sys::Handle OutputHandle();  // kInvalidHandleValue while not open
void CloseOutputLine();

}  // namespace console
