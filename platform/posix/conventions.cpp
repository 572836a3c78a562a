// The POSIX build's conventions: "/" paths, "-" options, LF line ends, and
// texts that leave unconverted.
#include "platform/platform.h"

namespace sys {

const char kPathDelimiter = '/';
const std::string_view kFolderDelimiters = "/";
const char kOptionChar = '-';
const std::string_view kOutputLineEnd = "\n";
const char kInputLineEnd = '\n';
const int kInputLineEndFollower = -1;  // never ask for more than the line
const std::string_view kExecutableName = "tovrila";
const std::string_view kCommandName = "tovrila";

}  // namespace sys
