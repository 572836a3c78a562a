// The program's parameters: the executable's own path, and what followed it
// on the command line.
#pragma once

#include <string>
#include <vector>

const std::string& ExecutablePath();
const std::vector<std::string>& Parameters();
