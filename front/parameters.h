// The program's parameters: 0 is the executable's own path, 1 to
// ParamCount() what followed it on the command line.
#pragma once

#include <cstddef>
#include <string>

std::size_t ParamCount();
std::string Param(std::size_t index);

// Parameter index, or fallback when there is none or it is an option.
std::string ParamOrDefault(std::size_t index, const std::string& fallback);
