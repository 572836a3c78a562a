/*
 * Converts text into a buffer of the input's size, cut to the length returned.
 */
#include "console/console.h"

std::string ConvertToOem(const std::string& text) {
  std::string result(text.size(), '\0');
  if (!text.empty())
    result.resize(sys::CharToOemBuffA(text.data(), result.data(),
                                      static_cast<sys::Dword>(text.size())));
  return result;
}
