// Windows has no root of the whole system: a drive's root is a folder like
// any other, walked when named.
#include "platform/platform.h"

namespace sys {

bool IsSystemRoot(const std::string&) { return false; }

}  // namespace sys
