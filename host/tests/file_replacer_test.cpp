#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.hpp"

namespace ovelune::platform {
namespace {

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

ino_t inode_of(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class FileReplacerTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_ =
      std::filesystem::temp_directory_path() / ("ovelune-replacer-" + std::to_string(std::random_device{}()));
  std::filesystem::path file_ = root_ / "dossier" / "etat.json";
};

TEST_F(FileReplacerTest, ReplacesAgainAndAgainWithTheSameTwoFiles) {
  std::set<ino_t> inodes;
  {
    FileReplacer replacer(file_);
    // Growing, shrinking to nothing and growing again: nothing of a longer content is left behind.
    for (const std::string& content : std::vector<std::string>{"un", std::string(70000, 'x'), "deux", "", "trois"}) {
      ASSERT_TRUE(replacer.replace(content));
      EXPECT_EQ(read(file_), content);
      inodes.insert(inode_of(file_));
      replacer.settle();
      const std::vector<std::string> names = names_in(file_.parent_path());
      ASSERT_EQ(names.size(), 2U);
      EXPECT_TRUE(names[0].starts_with(".etat.json.") && names[0].ends_with(".tmp")) << names[0];
      EXPECT_EQ(names[1], "etat.json");
    }
    // Without settle() in between.
    ASSERT_TRUE(replacer.replace("quatre"));
    ASSERT_TRUE(replacer.replace("cinq"));
    EXPECT_EQ(read(file_), "cinq");
    inodes.insert(inode_of(file_));
  }
  // The replaced file was written again each time rather than a new one made.
  EXPECT_EQ(inodes.size(), 2U);
  EXPECT_EQ(names_in(file_.parent_path()), std::vector<std::string>{"etat.json"});
}

TEST_F(FileReplacerTest, AReaderKeepsTheFileItOpenedWholeWhateverIsWrittenAfter) {
  FileReplacer replacer(file_);
  const std::string first(50000, 'a');
  ASSERT_TRUE(replacer.replace(first));
  replacer.settle();
  std::ifstream reader(file_, std::ios::binary);
  const ino_t read_inode = inode_of(file_);
  for (const std::string content : {"deux", "trois", "quatre", "cinq"}) {
    ASSERT_TRUE(replacer.replace(content));
    EXPECT_EQ(read(file_), content);
    EXPECT_NE(inode_of(file_), read_inode);
    replacer.settle();
  }
  std::stringstream seen;
  seen << reader.rdbuf();
  EXPECT_EQ(seen.str(), first);
}

TEST_F(FileReplacerTest, RecoversWhatWasRemovedUnderIt) {
  FileReplacer replacer(file_);
  ASSERT_TRUE(replacer.replace("un"));
  replacer.settle();

  // The prepared file removed as a leftover: the next replacement makes another.
  remove_leftover_temporaries(file_);
  ASSERT_TRUE(replacer.replace("deux"));
  EXPECT_EQ(read(file_), "deux");
  replacer.settle();

  // The file replaced by someone else: the replacements go on from the file they find.
  ASSERT_TRUE(write_file_atomically(file_, "autre"));
  for (const std::string content : {"deux bis", "deux ter", "deux quater"}) {
    ASSERT_TRUE(replacer.replace(content));
    EXPECT_EQ(read(file_), content);
    replacer.settle();
  }

  // The folder removed and made again: written there, not into the old one.
  std::filesystem::remove_all(file_.parent_path());
  std::filesystem::create_directories(file_.parent_path());
  ASSERT_TRUE(replacer.replace("trois"));
  EXPECT_EQ(read(file_), "trois");

  // A file where the folder should be: the failure is reported, with the system's reason.
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(root_);
  std::ofstream(root_ / "dossier") << "pas un dossier";
  const Statut failed = replacer.replace("quatre");
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.erreur().empty());
}

}  // namespace
}  // namespace ovelune::platform
