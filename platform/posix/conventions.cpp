// The POSIX build's conventions: "/" paths, "-" options, LF line ends,
// texts that leave unconverted, and bare names in the current folder.
#include <cerrno>

#include "platform/posix/posix_internal.h"

namespace sys {

const char kPathDelimiter = '/';
const std::string_view kFolderDelimiters = "/";
const char kOptionChar = '-';
const std::string_view kOutputLineEnd = "\n";
const char kInputLineEnd = '\n';
const int kInputLineEndFollower = -1;  // never ask for more than the line
const std::string_view kExecutableName = "tovrila";
const std::string_view kCommandName = "tovrila";
// As for every Unix command: "tovrila ." is this folder, not the one the
// program is installed in (whose parent ".." would be cleared too).
const bool kBareNameBesideExecutable = false;
const bool kOptionsAnywhere = true;
const bool kListLinesEndInCrLf = false;
const bool kAsciiConsoleReport = false;

const Dword kErrorBrokenPipe = EPIPE;
const Dword kErrorFileNotFound = ENOENT;
const Dword kErrorPathNotFound = ENOENT;
// getdents64 ends a listing without an error; no call of a listing leaves
// this code of its own.
const Dword kErrorNoMoreFiles = ENODATA;
const Dword kErrorNotAFolder = ENOTDIR;
// No errno has it: the program's own.
const Dword kErrorFolderMoved = 0x20000001;
const Dword kErrorUnknownRecord = 0x20000002;

}  // namespace sys
