#include <gtest/gtest.h>

#include "platform/platform.h"
#include "removal/removal.h"

namespace {

// Written with "\" and turned into the platform's delimiter, so the table
// holds on both builds; "/" stays "/" only where it is no delimiter.
std::string Native(std::string path) {
  for (char& c : path)
    if (c == '\\') c = sys::kPathDelimiter;
  return path;
}

TEST(EnsureTrailingBackslashTest, AppendsDelimiterOnce) {
  struct {
    std::string path, expected;
  } cases[] = {
      {"", ""},
      {"D:\\Data", "D:\\Data\\"},
      {"D:\\Data\\", "D:\\Data\\"},
      {"C:", "C:\\"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EnsureTrailingBackslash(Native(c.path)), Native(c.expected))
        << c.path;
}

TEST(EnsureTrailingBackslashTest, OtherSeparatorDoesNotCount) {
  if (sys::kPathDelimiter == '\\')
    EXPECT_EQ(EnsureTrailingBackslash("D:/Data/"), "D:/Data/\\");
  else
    EXPECT_EQ(EnsureTrailingBackslash("Data\\"), "Data\\/");
}

}  // namespace
