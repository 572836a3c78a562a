// Names and paths of any kind Windows can hold: every one reached as it was
// listed, none mapped onto another, none steering the walk out of the tree.
// Written for Tovrila.exe under Wine; where the same tree means something
// for the POSIX build, it runs there too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

std::string Bytes(std::u8string_view text) {
  return std::string(text.begin(), text.end());
}

class NamesTest : public TreeTest {
 protected:
  // Makes each entry below base() read-only, a trailing "/" making a folder,
  // in the order given; names may hold spaces.
  void Make(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      fs::path path = At(entry);
      if (entry.back() == '/')
        fs::create_directory(path);
      else
        std::ofstream(path) << entry;
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      fs::permissions(At(*it), fs::perms::owner_write,
                      fs::perm_options::remove);
  }
  void ExpectReadOnly(const std::vector<std::string>& entries, bool readOnly) {
    for (const std::string& entry : entries)
      EXPECT_EQ(ReadOnly(entry), readOnly) << Printable(entry);
  }
};

// A name as the echo to a file or a pipe shows it: under Wine in OEM code
// page 437, where of the characters used here only ü and ó exist, each other
// one a "?".
std::string Echo(const std::string& utf8) {
  if (!TheProgram().Windows()) return utf8;
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                                             : 4;
    const std::string c = utf8.substr(i, length);
    out += length == 1       ? c
           : c == "\xc3\xbc" ? "\x81"
           : c == "\xc3\xb3" ? "\xa2"
                             : "?";
    i += length;
  }
  return out;
}

// True when output is " " + name for every name, in some order; names may
// hold spaces.
bool IsEchoOf(const std::string& output, std::multiset<std::string> names,
              std::size_t pos = 0) {
  if (names.empty()) return pos == output.size();
  for (auto it = names.begin(); it != names.end();
       it = names.upper_bound(*it)) {
    if (output.compare(pos, it->size() + 1, " " + *it) != 0) continue;
    std::multiset<std::string> rest = names;
    rest.erase(rest.find(*it));
    if (IsEchoOf(output, rest, pos + it->size() + 1)) return true;
  }
  return false;
}

struct NamesCase {
  const char* name;
  std::vector<std::string> inside;   // below T, all cleared
  std::vector<std::string> outside;  // beside T, all untouched
};

void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.name; }

class NamesTable : public NamesTest,
                   public testing::WithParamInterface<NamesCase> {};

// Every entry is cleared and echoed once, as often as it is listed: a
// folder walked twice (sub. as sub) would echo its entries twice.
TEST_P(NamesTable, EveryEntryClearedOnceNothingOutside) {
  const NamesCase& c = GetParam();
  std::vector<std::string> inside = {"T/"};
  for (const std::string& entry : c.inside) inside.push_back("T/" + entry);
  Make(c.outside);
  Make(inside);
  Outcome outcome = Clear(*this, {"{P:T}", "/v"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  std::multiset<std::string> echoed;
  for (std::string entry : inside) {
    if (entry.back() == '/') {
      echoed.insert({".", ".."});
      entry.pop_back();
    }
    if (entry != "T") echoed.insert(Echo(entry.substr(entry.rfind('/') + 1)));
  }
  EXPECT_TRUE(IsEchoOf(outcome.output, echoed)) << Printable(outcome.output);
  ExpectReadOnly(inside, false);
  ExpectReadOnly(c.outside, true);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamesTable,
    testing::Values(
        NamesCase{"NamesBeyondCodePage1252",
                  {Bytes(u8"Łódź.txt"), Bytes(u8"東京.txt"),
                   Bytes(u8"emoji🎉.txt"), Bytes(u8"Привет.txt"),
                   Bytes(u8"Müller.txt"), Bytes(u8"Папка/"), Bytes(u8"Папка/x"),
                   Bytes(u8"Папка/東京/"), Bytes(u8"Папка/東京/y")},
                  {}},
        // Best fit would make these "sub" (a second time), "sp", the console
        // and the null device.
        NamesCase{"TrailingDotsSpacesAndDeviceNames",
                  {"sub./", "sub./in", "sub/", "sub/in2", "sp ", "sp./",
                   "sp./z", "CON", "nul.txt", "aux/", "aux/w"},
                  {}},
        // U+FF3C, the fullwidth backslash, which best fit makes a real one.
        NamesCase{"FullwidthBackslashLeadsNowhere",
                  {Bytes(u8"..＼out＼secret"), Bytes(u8"x＼..＼..＼out＼od/"),
                   Bytes(u8"x＼..＼..＼out＼od/f")},
                  {"out/", "out/secret", "out/od/", "out/od/f"}},
        // No Win32 call takes "?" or "*" in a name; Wine lists them as they
        // are, with an alternate 8.3 name that reaches the same entry.
        NamesCase{"WildcardsInListedNames",
                  {"q?", "st*r", "d?/", "d?/in", "d?/e*/", "d?/e*/deep"},
                  {"q", "str", "d/", "d/in"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Linux names that are no UTF-8: Wine lists them with stand-in characters
// of its own, and each is reached by the name it was listed with.
TEST_F(NamesTest, NamesThatAreNoUtf8) {
  const std::vector<std::string> inside = {"T/",
                                           "T/s\xed\xa0\x80",
                                           "T/b\xff",
                                           "T/c\xed\xb0\x80"
                                           "d",
                                           "T/f\xed\xa0\x80/",
                                           "T/f\xed\xa0\x80/in"};
  Make({"s", "b", "f/", "f/in"});
  Make(inside);
  Outcome outcome = Clear(*this, {"{P:T}"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectReadOnly(inside, false);
  ExpectReadOnly({"s", "b", "f/", "f/in"}, true);
}

// The echo to a pipe of a name the OEM code page cannot show: characters of
// code page 1252 as before, one "?" for each other character it lacks.
TEST_F(NamesTest, EchoShowsWhatTheConsoleCan) {
  const std::string names[] = {Bytes(u8"Müller"), Bytes(u8"Łódź"),
                               Bytes(u8"東京🎉"), Bytes(u8"..＼out")};
  std::vector<std::string> entries = {"T/"};
  for (const std::string& name : names) entries.push_back("T/" + name);
  Make(entries);
  Outcome outcome = Clear(*this, {"{P:T}", "/v"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  std::multiset<std::string> want = {".", ".."};
  if (TheProgram().Windows())
    want.insert({"M\x81ller",
                 "?\xa2"
                 "d?",
                 "???", "..?out"});
  else
    want.insert(std::begin(names), std::end(names));
  EXPECT_TRUE(IsEchoOf(outcome.output, want)) << Printable(outcome.output);
}

// A file target spelled outside code page 1252: best fit once cleared a.txt
// instead of ā.txt.
TEST_F(NamesTest, FileTargetIsTheNamedFileOnly) {
  Make({"T/", "T/a.txt", Bytes(u8"T/ā.txt")});
  Outcome outcome = Clear(*this, {Bytes(u8"{P:T/ā.txt}")});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors << Printable(outcome.output);
  ExpectReadOnly({"T/", "T/a.txt"}, true);
  ExpectReadOnly({Bytes(u8"T/ā.txt")}, false);
}

TEST_F(NamesTest, TargetsInCyrillicAndCjk) {
  Make({Bytes(u8"Папка/"), Bytes(u8"Папка/f"), Bytes(u8"Папка/Sub/"),
        Bytes(u8"Папка/Sub/g"), Bytes(u8"東京.txt"), "other"});
  Outcome folder = Clear(*this, {Bytes(u8"{P:Папка}")});
  EXPECT_EQ(folder.exitCode, 0) << folder.errors;
  Outcome file = Clear(*this, {Bytes(u8"{P:東京.txt}")});
  EXPECT_EQ(file.exitCode, 0) << file.errors;
  ExpectReadOnly({Bytes(u8"Папка/"), Bytes(u8"Папка/f"), Bytes(u8"Папка/Sub/"),
                  Bytes(u8"Папка/Sub/g"), Bytes(u8"東京.txt")},
                 false);
  ExpectReadOnly({"other"}, true);
}

// What is a control depends on what the output will be: for a pipe, on
// Windows, the bytes of the OEM code page, where best fit makes BEL of "•".
struct ShownCase {
  const char* name;
  std::string entry;    // the name on disk
  std::string posix;    // its echo from the POSIX build
  std::string windows;  // from Tovrila.exe in code page 437; empty: none
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShownTable : public NamesTest,
                   public testing::WithParamInterface<ShownCase> {};

TEST_P(ShownTable, EchoShowsNoControlAndReachesTheEntry) {
  const ShownCase& c = GetParam();
  const std::string& shown = TheProgram().Windows() ? c.windows : c.posix;
  if (shown.empty()) GTEST_SKIP() << "a name Wine does not list as it is";
  Make({"T/", "T/" + c.entry});
  Outcome outcome = Clear(*this, {"{P:T}", "/v"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_TRUE(IsEchoOf(outcome.output, {".", "..", shown}))
      << Printable(outcome.output);
  ExpectReadOnly({"T/", "T/" + c.entry}, false);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShownTable,
    testing::Values(
        ShownCase{"C1ControlInUtf8", Bytes(u8"c\u009b1m"), "c?1m", "c?1m"},
        // 0x9B alone is CSI to a terminal that takes 8-bit controls.
        ShownCase{"C1ByteOfNoUtf8",
                  "c\x9b"
                  "1m",
                  "c?1m", ""},
        ShownCase{"InvalidUtf8ByteByByte", "inv\xff\xfe", "inv??", ""},
        ShownCase{"CutSequenceByteByByte", "cut\xe2\x80", "cut??", ""},
        ShownCase{"DelAndTab",
                  "del\x7f"
                  "tab\t",
                  "del?tab?", ""},
        // Reads as "rloexe.txt".
        ShownCase{"RightToLeftOverride", Bytes(u8"rlo\u202etxt.exe"),
                  "rlo?txt.exe", "rlo?txt.exe"},
        ShownCase{"EveryDirectionControl",
                  Bytes(u8"d\u202a\u202b\u202c\u202d\u202e\u2066\u2067"
                        u8"\u2068\u2069e"),
                  "d?????????e", "d?????????e"},
        // Their neighbours are printable: ¡ after C1, narrow no-break space
        // after the overrides, ⁰ after the isolates.
        ShownCase{"PrintableNeighboursStay", Bytes(u8"x\u00a1\u202f\u2070"),
                  Bytes(u8"x\u00a1\u202f\u2070"), "x\xad??"},
        ShownCase{"BulletIsBellInCodePage437", Bytes(u8"\u2022.txt"),
                  Bytes(u8"\u2022.txt"), "?.txt"},
        ShownCase{"SectionAndPilcrowAreControlsInCodePage437",
                  Bytes(u8"\u00a7\u00b6"), Bytes(u8"\u00a7\u00b6"), "??"}),
    [](const auto& info) { return std::string(info.param.name); });

// Chains whose deepest path is about 600 and about 3,000 characters: every
// level cleared. (Linux's 4,096 bytes is the ceiling under Wine.)
TEST_F(NamesTest, LongPathsAreReachedWhole) {
  const std::string name(50, 'n');
  for (std::size_t length : {600, 3000}) {
    SCOPED_TRACE(length);
    const std::string top = 'T' + std::to_string(length);
    std::vector<std::string> chain = {top + "/"};
    std::string folder = top + "/";
    while (Host(folder).size() + name.size() < length) {
      folder += name + "/";
      chain.push_back(folder);
      chain.push_back(folder + Bytes(u8"f東"));
    }
    ASSERT_GT(Host(chain.back()).size(), length - 60);
    Make(chain);
    Outcome outcome = Clear(*this, {"{P:" + top + "}"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    ExpectReadOnly(chain, false);
  }
}

// A delimiter after CJK characters counts, also in code page 932, whose
// lead bytes include the last byte of 字 in UTF-8: the target is the file
// below the current folder, not one beside the program.
TEST_F(NamesTest, DelimiterAfterCjkCountsInCodePage932) {
  if (!TheProgram().Windows()) GTEST_SKIP() << "a rule of the Windows build";
  const std::string file = Bytes(u8"字/report.txt");
  Make({"bin/", Bytes(u8"bin/字/"), "bin/" + file, "cwd/", Bytes(u8"cwd/字/"),
        "cwd/" + file});
  Outcome outcome =
      RunFromBinInCodePage932(base(), {Bytes(u8"字\\report.txt")});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectReadOnly({"cwd/" + file}, false);
  ExpectReadOnly({"bin/" + file}, true);
}

}  // namespace
