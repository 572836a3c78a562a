#include "tree.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

struct Word {
  bool readOnly;
  std::string path;
  bool folder;
  std::string dosAttributes;
};

std::vector<Word> Parse(const std::string& words) {
  std::vector<Word> parsed;
  std::istringstream stream(words);
  for (std::string w; stream >> w;) {
    Word word{w[0] == '-', w.substr(1), false, ""};
    if (std::size_t colon = word.path.rfind(':'); colon != std::string::npos) {
      word.dosAttributes = word.path.substr(colon + 1) == "h" ? "0x2" : "0x4";
      word.path.resize(colon);
    }
    if (!word.path.empty() && word.path.back() == '/') {
      word.folder = true;
      word.path.pop_back();
    }
    parsed.push_back(word);
  }
  return parsed;
}

void MakeWritable(const fs::path& root) {
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  if (!fs::is_directory(fs::symlink_status(root))) return;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (fs::is_symlink(it->symlink_status())) continue;
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add,
                    ec);
  }
}

}  // namespace

void TreeTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "tovrila-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  base_ = pattern;
}

void TreeTest::TearDown() {
  MakeWritable(base_);
  std::error_code ec;
  fs::remove_all(base_, ec);
}

void TreeTest::Lay(const std::string& words) {
  std::vector<Word> parsed = Parse(words);
  for (const Word& word : parsed) {
    fs::path path = At(word.path);
    if (word.folder || word.path == ".") {
      fs::create_directories(path);
    } else {
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "content of " << word.path << '\n';
    }
    if (!word.dosAttributes.empty()) {
      ASSERT_EQ(
          setxattr(path.c_str(), "user.DOSATTRIB", word.dosAttributes.data(),
                   word.dosAttributes.size(), 0),
          0);
    }
  }
  // Deepest first, so that no folder is sealed before its entries exist.
  for (auto it = parsed.rbegin(); it != parsed.rend(); ++it) {
    fs::perms write = fs::perms::owner_write;
    fs::permissions(
        At(it->path), write,
        it->readOnly ? fs::perm_options::remove : fs::perm_options::add);
  }
}

bool TreeTest::ReadOnly(const std::string& relative) {
  struct stat st;
  EXPECT_EQ(lstat(At(relative).c_str(), &st), 0) << relative;
  return !(st.st_mode & S_IWUSR);
}

void TreeTest::ExpectModes(const std::string& words) {
  for (const Word& word : Parse(words))
    EXPECT_EQ(ReadOnly(word.path), word.readOnly)
        << word.path
        << (word.readOnly ? " should be read-only" : " should be writable");
}

std::string TreeTest::Host(const std::string& relative) {
  bool trailing = !relative.empty() && relative.back() == '/';
  std::string path =
      HostPath(At(relative.substr(0, relative.size() - trailing)));
  if (trailing) path += HostDelimiter();
  return path;
}
