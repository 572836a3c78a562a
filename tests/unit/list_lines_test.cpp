// A list of changes read back for U: cut into the lines C wrote, on each
// system by its own line ends, and refused in UTF-16.
#include <gtest/gtest.h>

#include "removal/removal.h"

namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

struct CutCase {
  const char* name;
  std::string bytes;
  bool crLf;
  Lines lines;
  bool utf16 = false;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutListTest : public testing::TestWithParam<CutCase> {};

TEST_P(CutListTest, GivesTheLinesAsWritten) {
  const CutCase& c = GetParam();
  const ListLines list = CutList(c.bytes, c.crLf);
  EXPECT_EQ(list.Lines, c.lines);
  EXPECT_EQ(list.Utf16, c.utf16);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CutListTest,
    testing::Values(
        CutCase{"PosixLineFeeds", "/a\n/b c\n", false, {"/a", "/b c"}},
        // A CR is a byte of a name on POSIX.
        CutCase{"PosixCarriageReturnIsAName",
                "/a\r\n/b\r",
                false,
                {"/a\r", "/b\r"}},
        // With a NUL in it, the list is one of --null: a line feed is a name.
        CutCase{"PosixNulEnded", "/a\nb\0/c\0"s, false, {"/a\nb", "/c"}},
        CutCase{"LastLineWithoutEnd", "/a\n/b", false, {"/a", "/b"}},
        // An empty line is a line, and no absolute path.
        CutCase{"EmptyLineKept", "/a\n\n/b\n", false, {"/a", "", "/b"}},
        CutCase{"Empty", "", true, {}},
        CutCase{"WindowsCrLfAndLf",
                "C:\\a\r\nC:\\b\nC:\\c.\r\n",
                true,
                {"C:\\a", "C:\\b", "C:\\c."}},
        // The mark Notepad writes.
        CutCase{"Utf8MarkSkipped",
                "\xEF\xBB\xBF"
                "C:\\a\r\n",
                true,
                {"C:\\a"}},
        CutCase{"Utf8MarkSkippedOnPosix", "\xEF\xBB\xBF/a\n", false, {"/a"}},
        // What PowerShell's ">" writes, with its mark or without.
        CutCase{"Utf16LittleEndian",
                "\xFF\xFE"
                "C\0:\0\\\0a\0\r\0\n\0"s,
                true,
                {},
                true},
        CutCase{"Utf16BigEndian", "\xFE\xFF\0/\0a"s, false, {}, true},
        CutCase{"Utf16WithoutMark", "C\0:\0\\\0a\0\r\0\n\0"s, true, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
