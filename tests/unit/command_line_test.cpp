/*
 * Checks how a raw command line becomes a request, one function at a time: cutting the line into
 * parameters, finding the folder part of a path, placing a bare name, upper-casing ASCII letters,
 * and reading options and targets. Each table pairs input strings with the result wanted, and one
 * parameterized test runs every row of it. Rows keep no state between them; the tests share
 * constants and helpers such as ExpectSwitches. The two ends differ in one point: SplitCommandLine
 * returns the program name as its first parameter, while the lists given to ReadCommandLine start
 * after it.
 */
#include "front/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

struct SplitCase {
  // Becomes the last part of the test's name through the lambda at the end of the table, so
  // GoogleTest needs it to be unique within the table and made of letters and digits.
  const char* name;
  // A std::string, since some lines hold a NUL: those rows give the length as well (10 for "t.exe
  // a", NUL, line feed, "b"), or the text would stop at the NUL. A literal is cut in two after an
  // escape like \x01 when the next letter is a hex digit, such as "b", because the escape would
  // otherwise swallow it.
  std::string line;
  Strings expected;  // the program name first; none for a refused line
  // Left out in rows for accepted lines. An empty list of parameters does not tell a refused line
  // from an empty one, as the row "Empty" shows; the fault does.
  LineFault fault = LineFault::kNone;
};

// The case by its name: a dump of its bytes would name it anew in every
// listing of the tests.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// Empty on purpose: GoogleTest ties a table to its tests by the fixture's name, so each kind of
// case needs a class of its own.
class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, CutsParameters) {
  // Both halves of the result count. A refused line must hand back no parameters at all: for a
  // line whose last quote stays open, returning "t.exe" beside the fault would fail the row.
  const SplitLine split = SplitCommandLine(GetParam().line);
  EXPECT_EQ(split.Parameters, GetParam().expected);
  EXPECT_EQ(split.Fault, GetParam().fault);
}

// A quoted stretch still open where the line ends, be it at its last byte or at a NUL. In the
// table these are the lines with an odd number of quotes before that end, whether or not a
// backslash stands before one of them: "a\"b" /V has three. This fault wins over a control byte
// earlier in the same line.
constexpr LineFault kUnpaired = LineFault::kQuotesUnpaired;
// Here the quotes pair up, yet an odd run of backslashes stands before a quote in a place where a
// typed folder would not have it: before an opening quote, before a quote with more text after it,
// at the end of a stretch that does not start its parameter, in the program name, or at the end of
// two stretches in one line.
constexpr LineFault kAmbiguous = LineFault::kAmbiguousEscape;
// A byte below 0x20 other than the tab, with something still to come after it. A closing quote is
// enough: in "a<LF>" the line feed is not at the end of the line, so the line is refused, while
// the same byte after the last parameter counts as a blank.
constexpr LineFault kControl = LineFault::kControlByte;

// Exactly as long as one parameter may be. Text beyond it fares differently by quoting: unquoted,
// the "yz" after the cap starts a parameter of its own; inside quotes it is dropped and the next
// parameter is "next". Parentheses are needed, as braces would make a string from a list of
// characters, not from a count and one character.
const std::string kLong(kMaxParameterLength, 'x');
// About as long as a path of the wide calls can be, in characters of three
// bytes each, far beyond 4,096 bytes: still one parameter, whole.
std::string LongestPath() {
  // Comes to 3 + 32,000 * 3 = 96,003 bytes, so the row "LongestPathIsWhole" passes only while
  // kMaxParameterLength is at least that. Lowering the cap below it would cut the path in two.
  std::string path = "C:\\";
  for (int i = 0; i < 32000; ++i) path += "\xe6\x9d\xb1";
  return path;
}

// Backslashes are kept as they stand, not halved: "a b\\" yields a b with both of its backslashes.
// One backslash before a closing quote is accepted when the stretch began its parameter, a blank
// or the end follows, and it happens once in the line: "C:\My Files\" /V gives the folder with its
// backslash, then /V. Quotes are removed and join what touches them, so a""b is ab, and a
// parameter made of nothing but empty pairs gives no entry. A new row should state which of these
// rules it pins down.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitCommandLineTest,
    testing::Values(
        SplitCase{"Empty", "", {}},
        SplitCase{"ProgramOnly", "Tovrila.exe", {"Tovrila.exe"}},
        SplitCase{"QuotedProgram",
                  "\"C:\\Prog Files\\Tovrila.exe\" D:\\Data",
                  {"C:\\Prog Files\\Tovrila.exe", "D:\\Data"}},
        SplitCase{"Options",
                  "t.exe D:\\Data /N /v",
                  {"t.exe", "D:\\Data", "/N", "/v"}},
        SplitCase{"TabsSeparate", "t.exe\ta\t\tb", {"t.exe", "a", "b"}},
        // A control byte before a further parameter names nothing a name
        // can hold: Python's quoting of "T:\<LF>D" once cleared drive T:.
        SplitCase{"LineFeedInsideParameter", "t.exe T:\\\nD", {}, kControl},
        SplitCase{"VerticalTabBetweenParameters", "t.exe a \v b", {}, kControl},
        SplitCase{"ControlBytesSeparate",
                  "t.exe a\x01"
                  "b\x1f"
                  "c",
                  {},
                  kControl},
        SplitCase{"ControlInsideQuotes", "t.exe \"a\x01 b\" /V", {}, kControl},
        SplitCase{
            "ControlInsideLastQuotedParameter", "t.exe \"a\n\"", {}, kControl},
        SplitCase{"ControlInProgramName", "t\x01.exe a", {}, kControl},
        // At the end of the line it is a blank, as a script's line end.
        SplitCase{
            "TrailingLineFeed", "t.exe D:\\Daten\n", {"t.exe", "D:\\Daten"}},
        SplitCase{"TrailingControlsAndBlanks",
                  "t.exe a /V\r\n \t\x01",
                  {"t.exe", "a", "/V"}},
        SplitCase{"ControlAfterNulIsNotRead",
                  std::string("t.exe a\0\nb", 10),
                  {"t.exe", "a"}},
        SplitCase{"UnpairedIsToldFirst", "t.exe a\nb \"c", {}, kUnpaired},
        SplitCase{"HighBytesArePartOfAName",
                  "t.exe \xfc"
                  "ber\x80",
                  {"t.exe",
                   "\xfc"
                   "ber\x80"}},
        SplitCase{"QuotedSpaces",
                  "t.exe \"C:\\My Files\"",
                  {"t.exe", "C:\\My Files"}},
        SplitCase{"QuoteInsideParameter", "t.exe \"a b\"c", {"t.exe", "a bc"}},
        // A quoted stretch that runs to the end of the line leaves unsaid
        // where it was meant to end: once taken as if it ended there.
        SplitCase{"QuoteRunsToEndOfLine", "t.exe \"a b", {}, kUnpaired},
        SplitCase{"QuotedProgramUnclosed",
                  "\"C:\\Prog Files\\Tovrila.exe D:\\Data",
                  {},
                  kUnpaired},
        // A script's lone quote, as Wine and Python quote it, and as .NET
        // does: once the target "\", the whole current drive.
        SplitCase{"ScriptQuoteBare", "t.exe \\\"", {}, kUnpaired},
        SplitCase{"ScriptQuoteQuoted", "t.exe \"\\\"\"", {}, kUnpaired},
        // Once one target "a\b /V", the option lost.
        SplitCase{"EscapeThenOption", "t.exe \"a\\\"b\" /V", {}, kUnpaired},
        SplitCase{"UnpairedAfterPairs", "t.exe \"a\" \"b\" \"c", {}, kUnpaired},
        // A path's last backslash before the closing quote, as cmd users
        // type a folder: read as it stands, once in a line.
        SplitCase{"ClosingQuoteAfterBackslash",
                  "t.exe \"C:\\My Files\\\"",
                  {"t.exe", "C:\\My Files\\"}},
        SplitCase{"QuotedDriveRoot", "t.exe \"T:\\\"", {"t.exe", "T:\\"}},
        SplitCase{"ClosingQuoteAfterBackslashThenOption",
                  "t.exe \"C:\\My Files\\\" /V",
                  {"t.exe", "C:\\My Files\\", "/V"}},
        SplitCase{"ClosingQuoteAfterBackslashThenTab",
                  "t.exe \"C:\\My Files\\\"\t/V",
                  {"t.exe", "C:\\My Files\\", "/V"}},
        SplitCase{"ClosingQuoteAfterBackslashThenQuotedTarget",
                  "t.exe \"C:\\A B\\\" \"D:\\C D\"",
                  {"t.exe", "C:\\A B\\", "D:\\C D"}},
        SplitCase{"ClosingQuoteAfterThreeBackslashes",
                  "t.exe \"C:\\x\\\\\\\"",
                  {"t.exe", "C:\\x\\\\\\"}},
        // An even run before a quote is no escape in either reading: what
        // a script writes for a path with blanks that ends in a backslash.
        SplitCase{"DoubledBackslashesBeforeQuotes",
                  "t.exe \"a b\\\\\" \"c d\\\\\"",
                  {"t.exe", "a b\\\\", "c d\\\\"}},
        SplitCase{"BackslashesWithoutQuotes",
                  "t.exe C:\\a\\ \\\\srv\\x",
                  {"t.exe", "C:\\a\\", "\\\\srv\\x"}},
        // Lines that only the C runtime's escape explains: read as these
        // rules would, each names a path nobody typed.
        SplitCase{
            "EscapesInsideStretch", "t.exe \"a\\\"b\\\"c\"", {}, kAmbiguous},
        SplitCase{
            "QuoteOpensAfterBackslash", "t.exe a\\\"b c\"", {}, kAmbiguous},
        SplitCase{"QuotedNameAfterBackslash",
                  "t.exe C:\\\"My Files\"",
                  {},
                  kAmbiguous},
        SplitCase{"ParameterGoesOnAfterEscape",
                  "t.exe \"C:\\My Files\\\"sub",
                  {},
                  kAmbiguous},
        SplitCase{"EscapeClosesLaterStretch",
                  "t.exe x\"C:\\My Files\\\"",
                  {},
                  kAmbiguous},
        SplitCase{"EscapeClosesSecondStretch",
                  "t.exe \"a\"\"C:\\b c\\\"",
                  {},
                  kAmbiguous},
        // Two closing quotes after a backslash are what Python makes of the
        // names 'x" ' and 'p"': read as typed targets, "x\" and " p\".
        SplitCase{"TwoEscapesAsClosingQuotes",
                  "t.exe \"x\\\" \" p\\\"",
                  {},
                  kAmbiguous},
        SplitCase{"TwoTargetsEndingInEscapes",
                  "t.exe \"C:\\A B\\\" \"D:\\C D\\\"",
                  {},
                  kAmbiguous},
        SplitCase{"EscapeInProgramName", "\"C:\\T\\\"t.exe a", {}, kAmbiguous},
        SplitCase{"PairOfQuotesIsSkipped", "t.exe \"\" a", {"t.exe", "a"}},
        SplitCase{
            "PairsOfQuotesAndBlanks", "t.exe \"\" \"\"\"\" a", {"t.exe", "a"}},
        SplitCase{
            "EmptyQuotedStretchInsideName", "t.exe a\"\"b", {"t.exe", "ab"}},
        SplitCase{"QuotedBlankStartsParameter",
                  "t.exe a \" \"x",
                  {"t.exe", "a", " x"}},
        SplitCase{"PairThenLoneQuote", "t.exe a \"\"\" b", {}, kUnpaired},
        SplitCase{
            "PairsThenQuotedBlank", "t.exe a \"\"\" \"b", {"t.exe", "a", " b"}},
        SplitCase{"TrailingPairGivesNothing", "t.exe a \"\"", {"t.exe", "a"}},
        SplitCase{
            "CutAfterTheCap", "t.exe " + kLong + "yz", {"t.exe", kLong, "yz"}},
        SplitCase{"LongestPathIsWhole",
                  "t.exe " + LongestPath() + " /V",
                  {"t.exe", LongestPath(), "/V"}},
        SplitCase{"QuotedStretchIsCappedToo",
                  "t.exe \"" + kLong + "yz\" next",
                  {"t.exe", kLong, "next"}},
        SplitCase{"CappedStretchUnclosed",
                  "t.exe \"" + kLong + "yz next",
                  {},
                  kUnpaired},
        // The line ends at a NUL, and so does a quoted stretch.
        SplitCase{"QuoteAfterNulIsNotRead",
                  std::string("t.exe a\0\"b", 10),
                  {"t.exe", "a"}},
        SplitCase{"NulInsideStretch",
                  std::string("t.exe \"a\0\"", 10),
                  {},
                  kUnpaired}),
    [](const auto& info) { return std::string(info.param.name); });

struct FolderCase {
  const char* name;
  std::string path;
  // A set of single bytes, each of which ends a folder part by itself: with "\:" the path
  // C:report.txt ends its folder at the colon. It is not a sequence to be found as a whole.
  std::string delimiters;
  // Chooses between the lead bytes of code page 932 and an empty set, under which each byte stands
  // for itself.
  bool doubleByte;
  // The last delimiter belongs to the result, so that a name can be appended directly; without a
  // delimiter the result is empty.
  std::string expected;
};

// GoogleTest finds this overload through the namespace of its argument's type, so it has to stay
// in the same namespace as FolderCase. The same goes for the other PrintTo functions here.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

// Lead bytes of code page 932 (Shift JIS).
std::bitset<256> LeadBytes932() {
  // The index is an int because a char may be signed: 0x81 would then be negative and no valid
  // position in the set.
  std::bitset<256> set;
  for (int b = 0x81; b <= 0x9F; ++b) set[b] = true;
  for (int b = 0xE0; b <= 0xFC; ++b) set[b] = true;
  return set;
}

class FolderPartTest : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderPartTest, EndsAtLastDelimiter) {
  const FolderCase& c = GetParam();
  // The same path can give two answers depending on the set: C:\, 0x95, \x ends its folder after
  // the first backslash with the code page, since 0x95 takes the second one as its trail byte, and
  // after the second backslash without it.
  EXPECT_EQ(FolderPart(c.path, c.delimiters,
                       c.doubleByte ? LeadBytes932() : std::bitset<256>{}),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderPartTest,
    testing::Values(
        FolderCase{"Empty", "", "\\:", false, ""},
        FolderCase{"BareName", "report.txt", "\\:", false, ""},
        FolderCase{"Full", "C:\\dir\\a.exe", "\\:", false, "C:\\dir\\"},
        FolderCase{"DriveRelative", "C:report.txt", "\\:", false, "C:"},
        FolderCase{"SlashIsNoDelimiter", "sub/report.txt", "\\:", false, ""},
        FolderCase{"TrailingBackslash", "C:\\dir\\", "\\:", false, "C:\\dir\\"},
        FolderCase{"Posix", "/home/x/tovrila", "/", false, "/home/x/"},
        FolderCase{"PosixBackslashIsAName", "a\\b", "/", false, ""},
        // 0x95 0x5C is one character of code page 932 whose trail byte is
        // the backslash.
        FolderCase{"TrailByteIsNoDelimiter", "C:\\\x95\\x", "\\:", true,
                   "C:\\"},
        FolderCase{"TrailByteCountsWithoutDbcs", "C:\\\x95\\x", "\\:", false,
                   "C:\\\x95\\"},
        FolderCase{"EvenRunOfLeadBytes", "C:\\\x81\x81\\x", "\\:", true,
                   "C:\\\x81\x81\\"},
        FolderCase{"OddRunOfLeadBytes", "C:\\\x81\x81\x81\\x", "\\:", true,
                   "C:\\"},
        FolderCase{"ColonAsTrailByte", "\x95:x", "\\:", true, ""},
        FolderCase{"LeadByteAtEnd", "C:\\a\x95", "\\:", true, "C:\\"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ResolveCase {
  const char* name;
  std::string target;
  // Matters just for a bare name placed beside the program; the rows leave it empty to show that a
  // target with a folder, or one meant for the current folder, does not need it.
  std::string executable;
  bool besideExecutable;
  // No value means that the target could not be placed, which differs from an empty string: an
  // empty target comes back empty and is no failure.
  std::optional<std::string> expected;
};

void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class ResolveTargetTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTargetTest, PutsBareNamesWhereThePlatformSays) {
  const ResolveCase& c = GetParam();
  // The delimiters go with the placing rule: backslash and colon where bare names belong beside
  // the program, as on Windows, and the slash where they stay in the current folder, as on POSIX.
  const std::string delimiters = c.besideExecutable ? "\\:" : "/";
  EXPECT_EQ(
      ResolveTarget(c.target, c.executable, c.besideExecutable, delimiters, {}),
      c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveTargetTest,
    testing::Values(
        ResolveCase{"EmptyStaysEmpty", "", "C:\\T\\t.exe", true, ""},
        ResolveCase{"BareNameBesideExecutable", "a.txt", "C:\\T\\t.exe", true,
                    "C:\\T\\a.txt"},
        ResolveCase{"FolderPartUnchanged", "sub\\a.txt", "C:\\T\\t.exe", true,
                    "sub\\a.txt"},
        ResolveCase{"StarBesideExecutable", "*", "C:\\T\\t.exe", true,
                    "C:\\T\\*"},
        // Without a folder to put it in, a bare name must not fall back on
        // the current folder.
        ResolveCase{"NoExecutablePath", "a.txt", "", true, std::nullopt},
        ResolveCase{"ExecutableWithoutFolder", "a.txt", "t.exe", true,
                    std::nullopt},
        ResolveCase{"NoExecutablePathNoBareName", "D:\\a.txt", "", true,
                    "D:\\a.txt"},
        ResolveCase{"BareNameInCurrentFolder", "a.txt", "/usr/bin/tovrila",
                    false, "a.txt"},
        ResolveCase{"DotInCurrentFolder", ".", "/usr/bin/tovrila", false, "."},
        ResolveCase{"CurrentFolderNeedsNoExecutable", "a.txt", "", false,
                    "a.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpperCaseAsciiTest, ChangesOnlyAsciiLetters) {
  // The signs are the neighbours of the letter ranges: the backquote stands just before a, the
  // brace just after z, the at sign just before A, so a range one too wide shows. The last two
  // bytes lie above 0x7F and must stay whatever the locale.
  EXPECT_EQ(UpperCaseAscii("jJa-z{`@\xfc\xe4"), "JJA-Z{`@\xfc\xe4");
  EXPECT_EQ(UpperCaseAscii(""), "");
}

struct OptionCase {
  const char* name;
  Strings parameters;
  // Mostly filled by position, in the order in which ExpectSwitches compares: help, ask, no
  // subfolders, verbose, wait, hidden, no preserve root, changes, NUL-ended. A member put between
  // these in Switches would shift the rows without an error from the compiler, all of them being
  // bool values. Rows with named members must keep the order of declaration.
  Switches expected;
  // The further targets alone; the test itself puts "target" before them.
  Strings targets = {};
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

// The letters, as Tovrila.exe reads them: from the second parameter on.
class ReadOptionsTest : public testing::TestWithParam<OptionCase> {};

// Compares member by member, so that a failure names the switch. A member added to Switches goes
// unchecked in both option tables until it gets a line here.
void ExpectSwitches(const Switches& switches, const Switches& e) {
  EXPECT_EQ(switches.HelpRequested, e.HelpRequested);
  EXPECT_EQ(switches.Ask, e.Ask);
  EXPECT_EQ(switches.NoSubDir, e.NoSubDir);
  EXPECT_EQ(switches.Verbose, e.Verbose);
  EXPECT_EQ(switches.Wait, e.Wait);
  EXPECT_EQ(switches.Hidden, e.Hidden);
  EXPECT_EQ(switches.NoPreserveRoot, e.NoPreserveRoot);
  EXPECT_EQ(switches.Changes, e.Changes);
  EXPECT_EQ(switches.NulEnded, e.NulEnded);
  EXPECT_EQ(switches.ListOnly, e.ListOnly);
  EXPECT_EQ(switches.Undo, e.Undo);
}

TEST_P(ReadOptionsTest, SetsSwitches) {
  // Something that is no option has to come first: in this style a leading "/n" would leave the
  // request without targets and without switches.
  Strings parameters{"target"};
  parameters.insert(parameters.end(), GetParam().parameters.begin(),
                    GetParam().parameters.end());
  Request request = ReadCommandLine(parameters, '/', false);
  // Holds for each row, even the one with "?": this style reports a wish for help through
  // HelpRequested and leaves the purpose at Run.
  EXPECT_EQ(request.Purpose, Request::Kind::Run);
  ExpectSwitches(request.Chosen, GetParam().expected);
  Strings targets{"target"};
  targets.insert(targets.end(), GetParam().targets.begin(),
                 GetParam().targets.end());
  EXPECT_EQ(request.Targets, targets);
}

// Letters count in either case, and unknown ones, further slashes and bytes above 0x7F are passed
// over: "/xq?z" sets help alone. A and S set the same switch. NoSubDir and Hidden are still
// recorded beside Undo here, where the POSIX style refuses the pair.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadOptionsTest,
    testing::Values(
        OptionCase{"None", {}, {}}, OptionCase{"SlashAlone", {"/"}, {}},
        OptionCase{"Combined", {"/nv"}, {false, false, true, true, false}},
        OptionCase{"Separate", {"/N", "/V"}, {false, false, true, true, false}},
        OptionCase{
            "SecondSlashIgnored", {"/n/v"}, {false, false, true, true, false}},
        OptionCase{"AIsAsk", {"/a"}, {false, true, false, false, false}},
        OptionCase{"AWithOthers", {"/AnW"}, {false, true, true, false, true}},
        OptionCase{"SIsAsk", {"/s"}, {false, true, false, false, false}},
        OptionCase{"Wait", {"/w"}, {false, false, false, false, true}},
        OptionCase{"UnknownLettersAndHelp",
                   {"/xq?z"},
                   {true, false, false, false, false}},
        OptionCase{"NotAnOptionIsATarget",
                   {"-n", "x/v", "sv"},
                   {},
                   {"-n", "x/v", "sv"}},
        OptionCase{
            "Repeated", {"/vv", "/V"}, {false, false, false, true, false}},
        OptionCase{"UmlautIgnored", {"/\xfc"}, {}},
        OptionCase{"Hidden", {"/H"}, {false, false, false, false, false, true}},
        OptionCase{"HiddenLowerCase",
                   {"/h"},
                   {false, false, false, false, false, true}},
        OptionCase{"HiddenWithOthers",
                   {"/nHv"},
                   {false, false, true, true, false, true}},
        // Tovrila.exe has no long options: the letters of one count (N, S
        // and V here), and none of them lifts the guard of the root.
        OptionCase{"Changes",
                   {"/vC"},
                   {false, false, false, true, false, false, false, true}},
        OptionCase{
            "ListOnlyAndUndo", {"/lU"}, {.ListOnly = true, .Undo = true}},
        // Tovrila.exe ignores what means nothing with U.
        OptionCase{"UndoIgnoresNoSubDirAndHidden",
                   {"/unh"},
                   {.NoSubDir = true, .Hidden = true, .Undo = true}},
        OptionCase{"NoLongOptionForRoot",
                   {"/no-preserve-root"},
                   {false, true, true, true, false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RequestCase {
  const char* name;
  Strings parameters;
  // Selects the whole reading style, since the test derives the option character from it: true is
  // '-' with long options and "--", false is '/' with letters alone.
  bool optionsAnywhere;
  Request::Kind kind;
  // For a request that ends early, the targets found up to that point: "-rf" before dir gives
  // none, dir before "-vX" gives dir.
  Strings targets;
  Switches switches = {};
  // The option to name in a message, in its short form where a letter is at fault: "-vX" gives
  // "-X", and "--no-subdirs" beside undo gives "-n". An unknown long option is given whole.
  const char* unknown = "";
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class ReadCommandLineTest : public testing::TestWithParam<RequestCase> {};

TEST_P(ReadCommandLineTest, FindsTargetsAndOptions) {
  const RequestCase& c = GetParam();
  char optionChar = c.optionsAnywhere ? '-' : '/';
  Request request =
      ReadCommandLine(c.parameters, optionChar, c.optionsAnywhere);
  EXPECT_EQ(request.Purpose, c.kind);
  EXPECT_EQ(request.Targets, c.targets);
  // Checked for failed requests too, which pins down where reading stops: "-vX" has set Verbose
  // before X is refused, and "--verbos" keeps a later "--help" from being seen. "-?" sets
  // HelpRequested, whereas "--help" shows in the purpose alone.
  ExpectSwitches(request.Chosen, c.switches);
  EXPECT_EQ(request.UnknownOption, c.unknown);
}

using Kind = Request::Kind;

// The styles part ways on the same input. An empty list is Run without targets in the Windows
// style and NoTarget in the POSIX one. A leading "/n" discards what follows, but a leading group
// with U is read as options, and so "/vu", "a", "/c" yields the target a with three switches. A
// lone "-" sets nothing and is no target, except after "-u", where it stands for the list on
// standard input; asking is then refused, while a list in a file allows it.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadCommandLineTest,
    testing::Values(
        // Tovrila.exe: the first parameter decides, and every later one
        // that is no option is a target too.
        RequestCase{"WindowsNothing", {}, false, Kind::Run, {}},
        RequestCase{"WindowsThreeTargets",
                    {"a", "/v", "b", "c"},
                    false,
                    Kind::Run,
                    {"a", "b", "c"},
                    {false, false, false, true, false}},
        RequestCase{"WindowsOptionFirstLeavesNoTarget",
                    {"/n", "a", "b"},
                    false,
                    Kind::Run,
                    {}},
        // A shortcut's "/U" stands before the list dropped onto it.
        RequestCase{"WindowsUndoFirstTakesTheDroppedList",
                    {"/U", "liste.txt"},
                    false,
                    Kind::Run,
                    {"liste.txt"},
                    {.Undo = true}},
        RequestCase{"WindowsUndoFirstAmongLetters",
                    {"/vu", "a", "/c"},
                    false,
                    Kind::Run,
                    {"a"},
                    {.Verbose = true, .Changes = true, .Undo = true}},
        RequestCase{"WindowsNoLongOptions",
                    {"a", "--help"},
                    false,
                    Kind::Run,
                    {"a", "--help"}},
        // POSIX: options anywhere before "--".
        RequestCase{"PosixOptionFirst",
                    {"-v", "dir"},
                    true,
                    Kind::Run,
                    {"dir"},
                    {false, false, false, true, false}},
        RequestCase{"PosixDoubleDashEndsOptions",
                    {"-n", "--", "-v", "--help", "x"},
                    true,
                    Kind::Run,
                    {"-v", "--help", "x"},
                    {false, false, true, false, false}},
        RequestCase{"PosixEmptyParameterIsATarget",
                    {"", "b"},
                    true,
                    Kind::Run,
                    {"", "b"}},
        RequestCase{"PosixLongOptions",
                    {"--ask", "d", "--no-subdirs", "--verbose", "--wait"},
                    true,
                    Kind::Run,
                    {"d"},
                    {false, true, true, true, true}},
        RequestCase{"PosixHelpAfterTarget",
                    {"dir", "--help"},
                    true,
                    Kind::Help,
                    {"dir"}},
        RequestCase{"PosixVersion",
                    {"dir", "--version", "-?"},
                    true,
                    Kind::Version,
                    {"dir"}},
        RequestCase{"PosixUnknownLongOption",
                    {"dir", "--verbos", "--help"},
                    true,
                    Kind::UnknownOption,
                    {"dir"},
                    {},
                    "--verbos"},
        RequestCase{"PosixDashAloneSetsNothing",
                    {"-", "dir"},
                    true,
                    Kind::Run,
                    {"dir"}},
        RequestCase{"PosixHiddenLetter",
                    {"-H", "d", "-h"},
                    true,
                    Kind::Run,
                    {"d"},
                    {false, false, false, false, false, true}},
        RequestCase{"PosixHiddenLong",
                    {"d", "--hidden"},
                    true,
                    Kind::Run,
                    {"d"},
                    {false, false, false, false, false, true}},
        RequestCase{"PosixHiddenAmongLetters",
                    {"-vhn", "d"},
                    true,
                    Kind::Run,
                    {"d"},
                    {false, false, true, true, false, true}},
        RequestCase{
            "PosixRootPreservedByDefault", {"/"}, true, Kind::Run, {"/"}},
        RequestCase{"PosixNoPreserveRoot",
                    {"--no-preserve-root", "/"},
                    true,
                    Kind::Run,
                    {"/"},
                    {false, false, false, false, false, false, true}},
        RequestCase{"PosixPreserveRootAccepted",
                    {"/", "--preserve-root"},
                    true,
                    Kind::Run,
                    {"/"}},
        // The last word counts, as for rm.
        RequestCase{"PosixPreserveRootAfterNoPreserveRoot",
                    {"--no-preserve-root", "/", "--preserve-root"},
                    true,
                    Kind::Run,
                    {"/"}},
        RequestCase{"PosixNoPreserveRootAfterPreserveRoot",
                    {"--preserve-root", "--no-preserve-root", "/"},
                    true,
                    Kind::Run,
                    {"/"},
                    {false, false, false, false, false, false, true}},
        RequestCase{"PosixRootOptionAfterDoubleDashIsATarget",
                    {"--", "--no-preserve-root", "/"},
                    true,
                    Kind::Run,
                    {"--no-preserve-root", "/"}},
        RequestCase{"PosixPreserveRootMisspelt",
                    {"/", "--preserve-roots"},
                    true,
                    Kind::UnknownOption,
                    {"/"},
                    {},
                    "--preserve-roots"},
        // A mistake is said as one: the usage for "?", and no walk for an
        // unknown letter or a missing target.
        RequestCase{"PosixQuestionMarkAsksForTheUsage",
                    {"-?", "dir"},
                    true,
                    Kind::Help,
                    {},
                    {true, false, false, false, false}},
        RequestCase{"PosixQuestionMarkAmongLetters",
                    {"dir", "-v?"},
                    true,
                    Kind::Help,
                    {"dir"},
                    {true, false, false, true, false}},
        RequestCase{"PosixUnknownLetter",
                    {"-rf", "dir"},
                    true,
                    Kind::UnknownOption,
                    {},
                    {},
                    "-r"},
        RequestCase{"PosixUnknownLetterAfterKnownOnes",
                    {"dir", "-vX"},
                    true,
                    Kind::UnknownOption,
                    {"dir"},
                    {false, false, false, true, false},
                    "-X"},
        RequestCase{"PosixNothing", {}, true, Kind::NoTarget, {}},
        RequestCase{"PosixOptionsAlone",
                    {"-v", "--"},
                    true,
                    Kind::NoTarget,
                    {},
                    {false, false, false, true, false}},
        RequestCase{
            "PosixStarIsATarget", {"*.doc"}, true, Kind::Run, {"*.doc"}},
        RequestCase{"PosixChangesLetter",
                    {"-c", "d"},
                    true,
                    Kind::Run,
                    {"d"},
                    {false, false, false, false, false, false, false, true}},
        RequestCase{"PosixChangesLong",
                    {"d", "--changes"},
                    true,
                    Kind::Run,
                    {"d"},
                    {false, false, false, false, false, false, false, true}},
        RequestCase{"PosixDryRun",
                    {"--dry-run", "d", "-l"},
                    true,
                    Kind::Run,
                    {"d"},
                    {.ListOnly = true}},
        RequestCase{"PosixUndoFromStandardInput",
                    {"-u", "-", "--undo", "-cv"},
                    true,
                    Kind::Run,
                    {"-"},
                    {.Verbose = true, .Changes = true, .Undo = true}},
        // What would be lost without a word is a mistake.
        RequestCase{"PosixUndoWithNoSubDir",
                    {"-u", "l", "--no-subdirs"},
                    true,
                    Kind::NotWithUndo,
                    {"l"},
                    {.NoSubDir = true, .Undo = true},
                    "-n"},
        RequestCase{"PosixUndoWithHidden",
                    {"-uH", "l"},
                    true,
                    Kind::NotWithUndo,
                    {"l"},
                    {.Hidden = true, .Undo = true},
                    "-H"},
        // The answer and the list cannot both come from standard input.
        RequestCase{"PosixUndoAskingWithListOnInput",
                    {"-u", "-", "-s"},
                    true,
                    Kind::NotWithUndo,
                    {"-"},
                    {.Ask = true, .Undo = true},
                    "-s"},
        RequestCase{"PosixUndoAskingWithListInAFile",
                    {"-us", "l"},
                    true,
                    Kind::Run,
                    {"l"},
                    {.Ask = true, .Undo = true}},
        // A list ended by NUL is a list all the same.
        RequestCase{
            "PosixNullListsTheChanges",
            {"--null", "d"},
            true,
            Kind::Run,
            {"d"},
            {false, false, false, false, false, false, false, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
