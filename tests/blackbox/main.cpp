// Runs the black-box cases against one build:
//   tovrila_blackbox --program=PATH
//                    [--wine=LOADER --wine-prefix=DIR [--wine-user-prefix=DIR]]
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include "program.h"

int main(int argc, char** argv) {
  // Removes the GoogleTest flags from argv, so the loop below meets only what is left.
  testing::InitGoogleTest(&argc, argv);
  Program program;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Returns the text after flag, or null when arg does not start with it. The "=" keeps the
    // flags apart: "--wine-prefix=/p" does not match "--wine=".
    auto value = [&](const char* flag) -> const char* {
      std::size_t n = std::strlen(flag);
      return arg.compare(0, n, flag) == 0 ? argv[i] + n : nullptr;
    };
    if (const char* v = value("--program="))
      program.path = v;
    else if (const char* v = value("--wine="))
      program.wine = v;
    else if (const char* v = value("--wine-prefix="))
      program.winePrefix = v;
    else if (const char* v = value("--wine-user-prefix="))
      program.wineUserPrefix = v;
    else {
      std::cerr << "unknown argument " << arg << '\n';
      return 2;
    }
  }
  // Listing the tests runs none of them, so it works without a program.
  if (program.path.empty() && !GTEST_FLAG_GET(list_tests)) {
    std::cerr << "--program=PATH is required\n";
    return 2;
  }
  // An absolute path stays valid if the working directory changes later.
  if (!program.path.empty()) program.path = fs::absolute(program.path).string();
  SetProgram(program);
  return RUN_ALL_TESTS();
}
