// Read-only as Windows sees it where Linux keeps it beside the mode: in
// Samba's user.DOSATTRIB, in each of the forms Samba and Wine write, and in
// ntfs-3g's system.ntfs_attrib on an NTFS disk. Exactly the read-only bit
// goes, every other byte stays; a folder hidden there is passed over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "expect.h"
#include "spawn.h"
#include "tree.h"

namespace {

using Lines = std::vector<std::string>;

std::string Hex(unsigned word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", word);
  return text;
}

// Samba's record as its NDR layout has it: the hex text and its NUL,
// padding to 2, the version and the union's level (the same), padding to
// 4, then the version's fields: for 3 the valid flags, the word, the ea
// size, two sizes and two times; for 4 the valid flags, the word and two
// times; for 5 the valid flags, the word and the create time. The sizes
// and times get bytes of their own, so that a change of one shows.
std::string Record(const std::string& text, unsigned version, unsigned word) {
  std::string value = text + '\0';
  if (value.size() % 2) value += '\0';
  for (int twice = 0; twice < 2; ++twice) {
    value += static_cast<char>(version);
    value += '\0';
  }
  while (value.size() % 4) value += '\0';
  const unsigned valid = version == 3 ? 0x3F : 0x11;  // the word among them
  for (unsigned field : {valid, word})
    for (int i = 0; i < 4; ++i) value += static_cast<char>(field >> (8 * i));
  const int rest = version == 3 ? 36 : version == 4 ? 16 : 8;
  for (int i = 0; i < rest; ++i) value += static_cast<char>(0x41 + 3 * i);
  return value;
}

struct Form {
  const char* name;
  std::function<std::string(unsigned)> value;
};

const Form kForms[] = {
    {"Hex", [](unsigned word) { return Hex(word); }},
    {"Version3", [](unsigned word) { return Record(Hex(word), 3, word); }},
    {"Version4", [](unsigned word) { return Record("", 4, word); }},
    {"Version5", [](unsigned word) { return Record("", 5, word); }},
};

constexpr const char* kSamba = "user.DOSATTRIB";
constexpr const char* kNtfs3g = "system.ntfs_attrib";

// The attribute of the entry itself, a link not followed; none where it has
// none.
std::optional<std::string> Attribute(const fs::path& path, const char* name) {
  char value[256];
  ssize_t got = lgetxattr(path.c_str(), name, value, sizeof value);
  if (got < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(got));
}

mode_t ModeOf(const fs::path& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

class AttributeWordTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    if (!RunsOn(Only::Posix))
      GTEST_SKIP() << "the POSIX build's reading of the Windows word";
    if (getxattr(base().c_str(), kSamba, nullptr, 0) < 0 && errno == ENOTSUP)
      GTEST_SKIP() << "the file system of " << base()
                   << " keeps no user extended attributes";
  }

  void Set(const std::string& relative, const char* name,
           const std::string& value) {
    ASSERT_EQ(
        lsetxattr(At(relative).c_str(), name, value.data(), value.size(), 0), 0)
        << relative;
  }

  void SealFile(const std::string& relative) {
    fs::permissions(At(relative), fs::perms::owner_write,
                    fs::perm_options::remove);
  }

  Lines Hosts(const Lines& relative) {
    Lines hosts;
    for (const std::string& path : relative) hosts.push_back(Host(path));
    std::sort(hosts.begin(), hosts.end());
    return hosts;
  }
};

TEST_F(AttributeWordTest, ReadOnlyBitAloneGoesInEachForm) {
  // Hidden, system and archive beside read-only; a folder read-only by its
  // word alone is entered, one hidden by its word is not.
  struct Entry {
    const char* name;
    unsigned word;  // as laid
    bool modeReadOnly;
    const char* listed;  // how the list names it: a folder entered with "/"
  };
  const Entry entries[] = {
      {"file", 0x27, false, "file"}, {"both", 0x21, true, "both"},
      {"plain", 0x20, false, ""},    {"Hidden", 0x12, false, ""},
      {"Sub", 0x11, false, "Sub/"},  {"Sub/g", 0x23, false, "Sub/g"}};
  std::string words = "+T/";
  for (const Form& form : kForms) {
    const std::string f = std::string("T/") + form.name + "/";
    words += " +" + f + " +" + f + "file +" + f + "both +" + f + "plain +" + f +
             "Hidden/ -" + f + "Hidden/inner +" + f + "Sub/ +" + f + "Sub/g";
  }
  Lay(words);
  Lines cleared;
  for (const Form& form : kForms) {
    for (const Entry& entry : entries) {
      const std::string path = std::string("T/") + form.name + "/" + entry.name;
      Set(path, kSamba, form.value(entry.word));
      if (entry.modeReadOnly) SealFile(path);
      if (*entry.listed)
        cleared.push_back(std::string("T/") + form.name + "/" + entry.listed);
    }
  }
  std::vector<mode_t> modes;
  for (const Form& form : kForms)
    for (const Entry& entry : entries)
      modes.push_back(
          ModeOf(At(std::string("T/") + form.name + "/" + entry.name)));

  Outcome outcome = Clear(*this, {"{P:T}", "/c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(SortedLines(outcome.output), Hosts(cleared)) << outcome.output;
  std::size_t at = 0;
  for (const Form& form : kForms) {
    for (const Entry& entry : entries) {
      const std::string path = std::string("T/") + form.name + "/" + entry.name;
      EXPECT_EQ(Attribute(At(path), kSamba), form.value(entry.word & ~1u))
          << path;
      const mode_t before = modes[at++];
      EXPECT_EQ(ModeOf(At(path)),
                entry.modeReadOnly ? before | S_IWUSR : before)
          << path;
    }
    ExpectModes(std::string("-T/") + form.name + "/Hidden/inner");
  }

  // H enters the hidden folders; nothing else is read-only any more.
  Outcome hidden = Clear(*this, {"{P:T}", "/ch"});
  EXPECT_EQ(hidden.exitCode, 0) << hidden.errors;
  Lines inner;
  for (const Form& form : kForms)
    inner.push_back(std::string("T/") + form.name + "/Hidden/inner");
  EXPECT_EQ(SortedLines(hidden.output), Hosts(inner)) << hidden.output;

  // U gives every record back byte for byte, in each form; the mode of an
  // entry that had a word stays as it is, so "both" keeps its write bit.
  std::ofstream(At("changes"), std::ios::binary)
      << outcome.output << hidden.output;
  Outcome undo = Clear(*this, {"{P:changes}", "/u"});
  EXPECT_EQ(undo.exitCode, 0) << undo.errors;
  at = 0;
  for (const Form& form : kForms) {
    for (const Entry& entry : entries) {
      const std::string path = std::string("T/") + form.name + "/" + entry.name;
      EXPECT_EQ(Attribute(At(path), kSamba), form.value(entry.word)) << path;
      const mode_t before = modes[at++];
      EXPECT_EQ(ModeOf(At(path)),
                entry.modeReadOnly ? before | S_IWUSR : before)
          << path;
    }
    ExpectModes(std::string("-T/") + form.name + "/Hidden/inner");
  }
}

TEST_F(AttributeWordTest, LinkTargetKeepsItsWord) {
  Lay("+T/ +Outside/ +Outside/file +Outside/Dir/");
  const std::string file = Record("", 5, 0x21), folder = Record("", 5, 0x11);
  Set("Outside/file", kSamba, file);
  Set("Outside/Dir", kSamba, folder);
  Link(At("Outside/file"), "T/file-link");
  Link(At("Outside/Dir"), "T/dir-link");
  Outcome outcome = Clear(*this, {"{P:T}", "/c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(Printable(outcome.output), "");
  EXPECT_EQ(Attribute(At("Outside/file"), kSamba), file);
  EXPECT_EQ(Attribute(At("Outside/Dir"), kSamba), folder);
}

TEST_F(AttributeWordTest, FileTargetLosesTheBitOfItsWord) {
  // Named by its path; one whose word has no read-only bit is not listed.
  Lay("+T/ +T/f +T/g");
  Set("T", kSamba, Hex(0x10));
  Set("T/f", kSamba, Record("", 5, 0x21));
  Set("T/g", kSamba, Record("0x20", 3, 0x20));
  Outcome outcome = Clear(*this, {"{P:T/f}", "{P:T/g}", "/c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(Printable(outcome.output), Printable(Host("T/f") + "\n"));
  EXPECT_EQ(Attribute(At("T/f"), kSamba), Record("", 5, 0x20));
  EXPECT_EQ(Attribute(At("T/g"), kSamba), Record("0x20", 3, 0x20));
  EXPECT_EQ(Attribute(At("T"), kSamba), Hex(0x10));
}

TEST_F(AttributeWordTest, RecordNotUnderstoodIsLeftAloneWithALine) {
  Lay("+T/ +T/odd +T/ok");
  // A version no Samba wrote: where its word is cannot be told.
  std::string odd = Record("0x21", 5, 0x21);
  odd[6] = odd[8] = 9;
  Set("T/odd", kSamba, odd);
  SealFile("T/odd");
  Set("T/ok", kSamba, Record("", 5, 0x21));
  Outcome outcome = Clear(*this, {"{P:T}", "/c"});
  EXPECT_EQ(outcome.exitCode, 2) << outcome.errors;
  EXPECT_EQ(
      MatchErrors(*this,
                  "Schreibschutz nicht entfernt: {P:T/odd}: DOS-Attribute "
                  "(user.DOSATTRIB) in unbekannter Form, nicht geändert{NL}",
                  outcome.errors),
      "");
  EXPECT_EQ(Printable(outcome.output), Printable(Host("T/ok") + "\n"));
  EXPECT_EQ(Attribute(At("T/odd"), kSamba), odd);
  ExpectModes("-T/odd");
  EXPECT_EQ(Attribute(At("T/ok"), kSamba), Record("", 5, 0x20));
}

TEST_F(AttributeWordTest, WordNotWrittenLeavesTheModeAsItWas) {
  // Either all of read-only goes, or nothing of it: a mode cleared for a
  // word that then could not be would be a change the list does not hold.
  Lay("+T/ +T/both");
  const std::string record = Record("", 5, 0x21);
  Set("T/both", kSamba, record);
  SealFile("T/both");
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}", "/c"});
  launch.in = Input::Null;
  launch.refusedCall = 188;  // setxattr on x86-64
  Outcome outcome = RunProgram(launch);
  EXPECT_EQ(outcome.exitCode, 2) << outcome.errors;
  EXPECT_NE(outcome.errors.find(
                "Schreibschutz nicht entfernt: " + Host("T/both") + ": "),
            std::string::npos)
      << outcome.errors;
  EXPECT_EQ(Printable(outcome.output), "");
  ExpectModes("-T/both");
  EXPECT_EQ(Attribute(At("T/both"), kSamba), record);
}

TEST_F(AttributeWordTest, WithoutGetxattrat) {
  // Before Linux 6.13 a file's word is looked at through its folder's link
  // in /proc; a link beside it changes nothing there either.
  Lay("+T/ +T/Sub/ +T/Sub/f +Outside/ +Outside/o");
  Set("T/Sub/f", kSamba, Record("", 5, 0x21));
  Set("Outside/o", kSamba, Record("", 5, 0x21));
  Link(At("Outside/o"), "T/Sub/link");
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}", "/c"});
  launch.in = Input::Null;
  launch.refusedCall = 464;  // getxattrat on x86-64
  Outcome outcome = RunProgram(launch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(Printable(outcome.output), Printable(Host("T/Sub/f") + "\n"));
  EXPECT_EQ(Attribute(At("T/Sub/f"), kSamba), Record("", 5, 0x20));
  EXPECT_EQ(Attribute(At("Outside/o"), kSamba), Record("", 5, 0x21));
}

TEST_F(AttributeWordTest, OwnerWhoIsNotRootClearsModeAndWord) {
  // Such a user may write no attribute of a file they cannot write: the
  // mode goes first.
  if (std::string why; Stranger(&why) == static_cast<uid_t>(-1)) {
    GTEST_SKIP() << why;
  }
  Lay("+T/ +T/both +T/Sub/ +T/Sub/f");
  Set("T/both", kSamba, Record("", 5, 0x21));
  Set("T/Sub", kSamba, Record("", 4, 0x11));
  Set("T/Sub/f", kSamba, Hex(0x21));
  SealFile("T/both");
  SealFile("T/Sub/f");
  SealFile("T/Sub");
  Launch launch;
  launch.args = ExpandArgs(*this, {"{P:T}"});
  launch.in = Input::Null;
  Outcome outcome = RunAsStranger(base(), launch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  ExpectModes("+T/both +T/Sub/ +T/Sub/f");
  EXPECT_EQ(Attribute(At("T/both"), kSamba), Record("", 5, 0x20));
  EXPECT_EQ(Attribute(At("T/Sub"), kSamba), Record("", 4, 0x10));
  EXPECT_EQ(Attribute(At("T/Sub/f"), kSamba), Hex(0x20));
}

TEST_F(AttributeWordTest, LookListsAndUndoPutsTheBitBackInItsPlace) {
  // Samba's default keeps read-only in the word alone: U gives the clients
  // back what they saw, the record byte for byte, and leaves the mode
  // writable; a file without a word gets its mode back.
  Lay("+T/ +T/word +T/hex -T/mode +T/Sub/ +T/Sub/f +Lists/");
  const std::string word = Record("", 5, 0x27), hex = Hex(0x21),
                    sub = Record("0x11", 3, 0x11);
  Set("T/word", kSamba, word);
  Set("T/hex", kSamba, hex);
  Set("T/Sub", kSamba, sub);
  const mode_t wordMode = ModeOf(At("T/word"));
  const Lines listed = Hosts({"T/word", "T/hex", "T/mode", "T/Sub/"});

  Outcome look = Clear(*this, {"{P:T}", "/l"});
  EXPECT_EQ(look.exitCode, 0) << look.errors;
  EXPECT_EQ(SortedLines(look.output), listed) << look.output;
  EXPECT_EQ(Attribute(At("T/word"), kSamba), word) << "L changed a word";
  ExpectModes("-T/mode");

  Outcome run = Clear(*this, {"{P:T}", "/c"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(SortedLines(run.output), listed) << run.output;
  EXPECT_EQ(Attribute(At("T/word"), kSamba), Record("", 5, 0x26));
  std::ofstream(At("Lists/changes"), std::ios::binary) << run.output;

  Outcome undo = Clear(*this, {"{P:Lists/changes}", "/u"});
  EXPECT_EQ(undo.exitCode, 0) << undo.errors;
  EXPECT_EQ(Attribute(At("T/word"), kSamba), word);
  EXPECT_EQ(Attribute(At("T/hex"), kSamba), hex);
  EXPECT_EQ(Attribute(At("T/Sub"), kSamba), sub);
  EXPECT_EQ(ModeOf(At("T/word")), wordMode);
  ExpectModes("-T/mode +T/hex +T/Sub/ +T/Sub/f");
}

// An NTFS disk as a Linux desktop mounts it, with ntfs-3g: an image made
// by mkntfs, mounted below the fixture for the test.
class NtfsTest : public AttributeWordTest {
 protected:
  void SetUp() override {
    AttributeWordTest::SetUp();
    if (IsSkipped()) return;
    if (geteuid() != 0) GTEST_SKIP() << "mounting an NTFS image needs root";
    const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0)
      GTEST_SKIP() << "no FUSE here (/dev/fuse: " << std::strerror(errno)
                   << "): the NTFS image is not mounted";
    close(fuse);
    const std::string mkntfs = Found("mkntfs"), ntfs3g = Found("ntfs-3g");
    if (mkntfs.empty() || ntfs3g.empty())
      GTEST_SKIP() << "mkntfs or ntfs-3g is not installed (package ntfs-3g)";
    const fs::path image = At("disk.img");
    { std::ofstream create(image); }
    fs::resize_file(image, 8 << 20);
    ASSERT_EQ(Run(mkntfs, {"-F", "-Q", "-q", image.string()}), 0);
    fs::create_directory(At("mnt"));
    ASSERT_EQ(Run(ntfs3g, {image.string(), At("mnt").string()}), 0);
    mounted_ = true;
    constexpr long kFuseMagic = 0x65735546;
    struct statfs fsInfo;
    ASSERT_EQ(statfs(At("mnt").c_str(), &fsInfo), 0);
    ASSERT_EQ(fsInfo.f_type, kFuseMagic) << "ntfs-3g did not mount the image";
  }

  void TearDown() override {
    if (mounted_ && umount(At("mnt").c_str()) != 0)
      umount2(At("mnt").c_str(), MNT_DETACH);
    AttributeWordTest::TearDown();
  }

  static std::string Found(const std::string& name) {
    for (const char* folder : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"})
      if (access((std::string(folder) + "/" + name).c_str(), X_OK) == 0)
        return std::string(folder) + "/" + name;
    return "";
  }

  static int Run(const std::string& executable, const Lines& args) {
    Launch launch;
    launch.executable = executable;
    launch.args = args;
    launch.in = Input::Null;
    Outcome outcome = RunProgram(launch);
    EXPECT_EQ(outcome.exitCode, 0) << executable << ": " << outcome.errors;
    return outcome.exitCode;
  }

  static std::string Word(unsigned word) {
    return std::string{static_cast<char>(word), static_cast<char>(word >> 8),
                       static_cast<char>(word >> 16),
                       static_cast<char>(word >> 24)};
  }

  bool mounted_ = false;
};

TEST_F(NtfsTest, ReadOnlyAttributeIsCleared) {
  struct Entry {
    const char* name;
    bool folder;
    unsigned word;  // as laid
    unsigned after;
  };
  const Entry entries[] = {
      {"T", true, 0x10, 0x10},        {"T/ro", false, 0x21, 0x20},
      {"T/rw", false, 0x20, 0x20},    {"T/hs", false, 0x27, 0x26},
      {"T/Sub", true, 0x11, 0x10},    {"T/Sub/f", false, 0x21, 0x20},
      {"T/Hidden", true, 0x12, 0x12}, {"T/Hidden/inner", false, 0x21, 0x21},
  };
  for (const Entry& entry : entries) {
    const fs::path path = At(std::string("mnt/") + entry.name);
    if (entry.folder)
      fs::create_directory(path);
    else
      std::ofstream(path) << entry.name;
    Set(std::string("mnt/") + entry.name, kNtfs3g, Word(entry.word));
  }
  const mode_t mode = ModeOf(At("mnt/T/ro"));
  Outcome outcome = Clear(*this, {"{P:mnt/T}", "/c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(SortedLines(outcome.output),
            Hosts({"mnt/T/ro", "mnt/T/hs", "mnt/T/Sub/", "mnt/T/Sub/f"}))
      << outcome.output;
  for (const Entry& entry : entries)
    EXPECT_EQ(Attribute(At(std::string("mnt/") + entry.name), kNtfs3g),
              Word(entry.after))
        << entry.name;
  EXPECT_EQ(ModeOf(At("mnt/T/ro")), mode);

  // The list given back: every word as it was laid.
  std::ofstream(At("changes"), std::ios::binary) << outcome.output;
  Outcome undo = Clear(*this, {"{P:changes}", "/u"});
  EXPECT_EQ(undo.exitCode, 0) << undo.errors;
  for (const Entry& entry : entries)
    EXPECT_EQ(Attribute(At(std::string("mnt/") + entry.name), kNtfs3g),
              Word(entry.word))
        << entry.name;
}

TEST_F(NtfsTest, LookListsWhatTheRunWouldClear) {
  fs::create_directory(At("mnt/T"));
  std::ofstream(At("mnt/T/ro")) << "ro";
  std::ofstream(At("mnt/T/rw")) << "rw";
  Set("mnt/T/ro", kNtfs3g, Word(0x21));
  Outcome look = Clear(*this, {"{P:mnt/T}", "/l"});
  EXPECT_EQ(look.exitCode, 0) << look.errors;
  EXPECT_EQ(SortedLines(look.output), Hosts({"mnt/T/ro"})) << look.output;
  EXPECT_EQ(Attribute(At("mnt/T/ro"), kNtfs3g), Word(0x21));
}

}  // namespace
