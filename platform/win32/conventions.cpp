// The Windows build's conventions: "\" paths with drive letters, "/" options,
// CR LF line ends both ways, the executable's own name, and bare names beside
// it.
#include "platform/win32/win32_internal.h"

namespace sys {

const char kPathDelimiter = '\\';
const std::string_view kFolderDelimiters = "\\:";  // "C:name" is in C:
const char kOptionChar = '/';
const std::string_view kOutputLineEnd = "\r\n";
const char kInputLineEnd = '\r';
const int kInputLineEndFollower = '\n';
const std::string_view kExecutableName = "Tovrila.exe";
const std::string_view kCommandName = "Tovrila";
// Drops and shortcuts start the program in whatever folder Explorer chose,
// so a bare name means a file beside the program.
const bool kBareNameBesideExecutable = true;
// Tovrila.exe keeps its own rules: options only after the first parameter.
const bool kOptionsAnywhere = false;
const bool kListLinesEndInCrLf = true;
const bool kAsciiConsoleReport = true;
const Dword kErrorBrokenPipe = ERROR_BROKEN_PIPE;
const Dword kErrorFileNotFound = ERROR_FILE_NOT_FOUND;
const Dword kErrorPathNotFound = ERROR_PATH_NOT_FOUND;
const Dword kErrorNoMoreFiles = ERROR_NO_MORE_FILES;
const Dword kErrorNotAFolder = ERROR_DIRECTORY;
// With the bit the system leaves to applications' own codes.
const Dword kErrorFolderMoved = 0x20000001;

}  // namespace sys
