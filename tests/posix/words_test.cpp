// The forms of user.DOSATTRIB that Samba and Wine write: the word found in
// each, and the read-only bit changed in place, every other byte kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/posix/posix_internal.h"

namespace {

void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

void Pad(std::string& out, std::size_t to) {
  while (out.size() % to) out += '\0';
}

// A record as Samba's NDR layout has it, laid out here field by field:
// text, NUL, padding to 2, version, level, padding to 4, fields; times and
// sizes get distinct bytes, so that a change of any of them shows.
std::string Record(const std::string& text, unsigned version, unsigned level,
                   std::uint32_t valid, std::uint32_t word) {
  std::string out = text + '\0';
  Pad(out, 2);
  Put16(out, version);
  Put16(out, level);
  Pad(out, 4);
  auto bytes = [&out](int count, int seed) {
    for (int i = 0; i < count; ++i) out += static_cast<char>(seed + 7 * i);
  };
  switch (version) {
    case 1:  // word, ea size, size, allocation size, two times
      Put32(out, word), bytes(36, 0x31);
      break;
    case 2:  // flags, word, ea size, sizes, three times, a name
      Put32(out, 0), Put32(out, word), bytes(44, 0x41), out += "name";
      out += '\0';
      break;
    case 3:  // valid flags, word, ea size, sizes, two times
      Put32(out, valid), Put32(out, word), bytes(36, 0x51);
      break;
    case 4:  // valid flags, word, two times
      Put32(out, valid), Put32(out, word), bytes(16, 0x61);
      break;
    default:  // 5 and unknown ones: valid flags, word, the create time
      Put32(out, valid), Put32(out, word), bytes(8, 0x71);
      break;
  }
  return out;
}

struct FormCase {
  const char* name;
  std::string value;
  std::optional<sys::Dword> word;  // none: not understood
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class DosRecordTest : public testing::TestWithParam<FormCase> {};

// With hidden, system and archive beside read-only, so that clearing
// shows it changes that bit alone.
constexpr sys::Dword kAll = 0x27;
constexpr std::uint32_t kValid = 0x11;  // the word and the create time

INSTANTIATE_TEST_SUITE_P(
    Forms, DosRecordTest,
    testing::Values(
        FormCase{"HexText", "0x27", kAll},
        FormCase{"HexTextWithNul", std::string("0x21\0", 5), 0x21},
        FormCase{"HexTextCapitals", "0XAF", 0xAF},
        FormCase{"HexTextLong", "0x80000021", 0x80000021},
        FormCase{"Version1", Record("0x27", 1, 1, 0, kAll), kAll},
        FormCase{"Version2", Record("0x27", 2, 2, 0, kAll), kAll},
        FormCase{"Version3", Record("0x27", 3, 3, kValid, kAll), kAll},
        FormCase{"Version3NoText", Record("", 3, 3, kValid, kAll), kAll},
        FormCase{"Version4", Record("", 4, 4, kValid, kAll), kAll},
        FormCase{"Version4WithText", Record("0x27", 4, 4, kValid, kAll), kAll},
        FormCase{"Version5", Record("", 5, 5, kValid, kAll), kAll},
        FormCase{"Version5WithText", Record("0x27", 5, 5, kValid, kAll), kAll},
        // A text of odd length: the padding moves every field.
        FormCase{"Version5TextOddLength", Record("0x127", 5, 5, kValid, 0x127),
                 0x127},
        // The word not marked valid says nothing; the text then counts.
        FormCase{"Version5WordNotValid", Record("", 5, 5, 0x10, kAll), 0},
        FormCase{"Version3WordNotValidText", Record("0x27", 3, 3, 0x10, 0x20),
                 kAll},
        FormCase{"Empty", "", std::nullopt},
        FormCase{"TextNoPrefix", "21", std::nullopt},
        FormCase{"TextNoDigits", "0x", std::nullopt},
        FormCase{"TextNotHex", "0x2g", std::nullopt},
        FormCase{"TextTooLong", "0x123456789", std::nullopt},
        FormCase{"UnknownVersion", Record("", 6, 6, kValid, kAll),
                 std::nullopt},
        FormCase{"LevelNotVersion", Record("", 5, 4, kValid, kAll),
                 std::nullopt},
        FormCase{"Version5Short", Record("", 5, 5, kValid, kAll).substr(0, 20),
                 std::nullopt},
        FormCase{"Version5Longer", Record("", 5, 5, kValid, kAll) + "xyzw",
                 std::nullopt},
        FormCase{"TextThenGarbage", std::string("0x21\0\1\2\3\4\5", 10),
                 std::nullopt}));

TEST_P(DosRecordTest, WordIsRead) {
  EXPECT_EQ(sys::DosRecordWord(GetParam().value), GetParam().word);
}

TEST_P(DosRecordTest, ReadOnlyBitAloneChanges) {
  const std::string before = GetParam().value;
  std::string value = before;
  const bool understood = GetParam().word.has_value();
  ASSERT_EQ(sys::SetDosRecordReadOnly(value, false), understood);
  if (!understood) {
    EXPECT_EQ(value, before);
    return;
  }
  EXPECT_EQ(sys::DosRecordWord(value), *GetParam().word & ~sys::Dword{1});
  EXPECT_EQ(value.size(), before.size());
  // Each byte that differs differs in its lowest bit, and only where the
  // word had it: the last hex digit and the binary word's first byte.
  int differing = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == before[i]) continue;
    ++differing;
    EXPECT_TRUE((value[i] ^ before[i]) == 1 ||
                (before[i] == 'b' && value[i] == 'a') ||
                (before[i] == 'f' && value[i] == 'e') ||
                (before[i] == 'F' && value[i] == 'E'))
        << "byte " << i;
  }
  EXPECT_LE(differing, 2);
  // And back, byte for byte, as an undo would have it.
  if (*GetParam().word & 1) {
    EXPECT_GE(differing, 1);
    ASSERT_TRUE(sys::SetDosRecordReadOnly(value, true));
    EXPECT_EQ(value, before);
  }
}

TEST(DosRecord, TextAndBinaryAgreeAfterAChange) {
  // Where both hold the word, both lose the bit.
  std::string value = Record("0x21", 3, 3, kValid, 0x21);
  ASSERT_TRUE(sys::SetDosRecordReadOnly(value, false));
  EXPECT_EQ(value, Record("0x20", 3, 3, kValid, 0x20));
  value = Record("0xb", 5, 5, kValid, 0xB);
  ASSERT_TRUE(sys::SetDosRecordReadOnly(value, false));
  EXPECT_EQ(value, Record("0xa", 5, 5, kValid, 0xA));
}

}  // namespace
