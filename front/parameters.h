// The program's parameters: the executable's own path, and what followed it
// on the command line.
#pragma once

#include <string>
#include <vector>

#include "front/command_line.h"

const std::string& ExecutablePath();
// Empty when the command line cannot be read plainly; CommandLineFault
// tells why.
const std::vector<std::string>& Parameters();
LineFault CommandLineFault();
