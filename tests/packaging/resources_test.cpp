// Tovrila.exe's resources as Windows reads them: the version information
// that Explorer shows under Properties, the manifest the loader applies, and
// the icon of the program and its shortcuts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#ifndef TOVRILA_EXE
#error "the build sets TOVRILA_EXE, the Windows path of Tovrila.exe"
#endif

namespace {

// Resource types, as numbers: the headers name them in one width only.
constexpr WORD kIcon = 3;
constexpr WORD kGroupIcon = 14;
constexpr WORD kManifest = 24;

// Widens byte by byte with no code page involved, so it is right for ASCII only. The exe's path
// and the expected strings all pass through here.
std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

// ASSERT_ macros need a void function, so failures here are recorded with EXPECT_ and a missing
// resource comes back as an empty vector; each caller asserts on that before querying.
// VerQueryValueW hands out pointers into this block, so it has to outlive every value read from
// it.
std::vector<unsigned char> VersionBlock() {
  const std::wstring exe = Wide(TOVRILA_EXE);
  DWORD handle = 0;
  DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &handle);
  EXPECT_GT(size, 0u) << "no version information, error " << ::GetLastError();
  std::vector<unsigned char> block(size);
  if (size) {
    EXPECT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));
  }
  return block;
}

TEST(Resources, FixedVersionIsTheProjectVersion) {
  std::vector<unsigned char> block = VersionBlock();
  ASSERT_FALSE(block.empty());
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD high = (TOVRILA_VERSION_MAJOR << 16) | TOVRILA_VERSION_MINOR;
  const DWORD low = (TOVRILA_VERSION_PATCH << 16) | TOVRILA_VERSION_TWEAK;
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  // Only bits set in the mask are meaningful; none of those may be on, so a build marked as debug
  // or prerelease fails here.
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);

  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               &value, &length));
  // Four bytes are exactly one pair of language and code page; a second translation would make the
  // value longer.
  ASSERT_EQ(length, 4u);
  const auto* translation = static_cast<const WORD*>(value);
  EXPECT_EQ(translation[0], 0x0407);  // German (Germany)
  EXPECT_EQ(translation[1], 1200);    // UTF-16
}

TEST(Resources, VersionStringsAsExplorerShowsThem) {
  std::vector<unsigned char> block = VersionBlock();
  ASSERT_FALSE(block.empty());
  const std::string version = TOVRILA_VERSION;
  const std::pair<const char*, std::string> expected[] = {
      {"FileDescription",
       "Tovrila - Schreibschutz von Dateien und Ordnern entfernen"},
      {"FileVersion", version},
      {"ProductName", "Tovrila"},
      {"ProductVersion", version},
      {"LegalCopyright", "Copyright (c) 2026 The Tovrila authors"},
      {"OriginalFilename", "Tovrila.exe"},
      {"InternalName", "Tovrila"},
      {"CompanyName", "The Tovrila authors"},
  };
  // A missing string is recorded and the loop goes on, so one run names every string that is
  // absent or wrong.
  for (const auto& [name, text] : expected) {
    // The table's name is the translation pair in hexadecimal: language 0407, then code page 1200
    // as 04B0. If the pair changes, this key must change with it.
    const std::wstring key = L"\\StringFileInfo\\040704B0\\" + Wide(name);
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), key.c_str(), &value, &length)) {
      ADD_FAILURE() << "no " << name;
      continue;
    }
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), Wide(text))
        << name;
  }
}

// The program's own file as data: its resources, nothing run.
class ProgramModule : public testing::Test {
 protected:
  void SetUp() override {
    module_ = ::LoadLibraryExW(Wide(TOVRILA_EXE).c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << "error " << ::GetLastError();
  }
  // Runs even when the assertion in SetUp failed, hence the null check.
  void TearDown() override {
    if (module_) ::FreeLibrary(module_);
  }

  // Copies the bytes by their stated size, so zeros inside are kept and the string stays valid
  // after the module is freed. A resource that is not there gives "", the same as an empty one.
  std::string Resource(WORD type, WORD id) {
    HRSRC found =
        ::FindResourceW(module_, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (!found) return "";
    HGLOBAL loaded = ::LoadResource(module_, found);
    const char* bytes = static_cast<const char*>(::LockResource(loaded));
    return bytes ? std::string(bytes, ::SizeofResource(module_, found)) : "";
  }

  HMODULE module_ = nullptr;
};

TEST_F(ProgramModule, ManifestIsEmbeddedAsWritten) {
  const std::string manifest = Resource(kManifest, 1);
  ASSERT_FALSE(manifest.empty()) << "no manifest";
  // Binary mode keeps line endings as they are on disk; the comparison is byte for byte.
  std::ifstream source(TOVRILA_MANIFEST, std::ios::binary);
  ASSERT_TRUE(source) << TOVRILA_MANIFEST;
  EXPECT_EQ(manifest, std::string(std::istreambuf_iterator<char>(source), {}));

  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos);
  // The program's strings are bytes of the ANSI code page; a manifest that
  // switched it to UTF-8 would change what every name means.
  EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);
  const char* supportedOS[] = {
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
  };
  for (const char* id : supportedOS)
    EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + id + "\"/>"),
              std::string::npos)
        << id;
}

#pragma pack(push, 2)
// Packed to 2 the entry takes 14 bytes, as in the resource; default alignment would pad it to 16
// and shift every entry after the first.
struct GroupIconEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(ProgramModule, IconInEverySizeExplorerAsksFor) {
  const std::string group = Resource(kGroupIcon, 1);
  ASSERT_GE(group.size(), 6u) << "no icon";
  WORD header[3];
  std::memcpy(header, group.data(), sizeof header);
  EXPECT_EQ(header[1], 1);  // icons, not cursors
  // Four images make 6 + 4 * 14 = 62 bytes. This must hold before the loop, whose memcpy trusts
  // the count in the header.
  ASSERT_EQ(group.size(), 6 + header[2] * sizeof(GroupIconEntry));
  std::set<int> sizes;
  for (WORD i = 0; i < header[2]; ++i) {
    GroupIconEntry entry;
    std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
    // A byte cannot hold 256, so a stored width of 0 means that size.
    const int size = entry.width ? entry.width : 256;
    sizes.insert(size);
    EXPECT_EQ(entry.bitCount, 32) << size;
    const std::string image = Resource(kIcon, entry.id);
    // A missing image comes back empty and so fails here too, unless its entry claims 0 bytes.
    ASSERT_EQ(image.size(), entry.bytes) << size;
    HICON icon = ::CreateIconFromResourceEx(
        reinterpret_cast<PBYTE>(const_cast<char*>(image.data())),
        static_cast<DWORD>(image.size()), TRUE, 0x00030000, size, size, 0);
    EXPECT_NE(icon, nullptr) << "the " << size << " pixel image is unreadable";
    if (icon) {
      ICONINFO info{};
      // GetIconInfo creates new bitmaps for colour and mask that belong to the caller, so both are
      // deleted besides the icon.
      ASSERT_TRUE(::GetIconInfo(icon, &info));
      BITMAP bitmap{};
      ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
      EXPECT_EQ(bitmap.bmWidth, size);
      EXPECT_EQ(bitmap.bmHeight, size);
      ::DeleteObject(info.hbmColor);
      ::DeleteObject(info.hbmMask);
      ::DestroyIcon(icon);
    }
  }
  // Exact equality: an additional size fails just as a missing one does.
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256}));
}

}  // namespace
