#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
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

// Files this process holds open that are no longer linked anywhere.
int unlinked_files_held() {
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.ends_with(" (deleted)") && target.find("ovelune-replacer-") != std::string::npos) ++count;
  }
  return count;
}

class FileReplacerTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_ =
      std::filesystem::temp_directory_path() / ("ovelune-replacer-" + std::to_string(std::random_device{}()));
  std::filesystem::path file_ = root_ / "dossier" / "etat.json";
};

TEST_F(FileReplacerTest, ReplacesAgainAndAgainLeavingOnlyItsPreparedFile) {
  {
    FileReplacer replacer(file_);
    for (const std::string content : {"un", "deux", ""}) {
      ASSERT_TRUE(replacer.replace(content));
      EXPECT_EQ(read(file_), content);
      // The replaced file is held until settle(), which lets it go and prepares the next one.
      EXPECT_EQ(unlinked_files_held(), content == "un" ? 0 : 1);
      replacer.settle();
      EXPECT_EQ(unlinked_files_held(), 0);
      const std::vector<std::string> names = names_in(file_.parent_path());
      ASSERT_EQ(names.size(), 2U);
      EXPECT_TRUE(names[0].starts_with(".etat.json.") && names[0].ends_with(".tmp")) << names[0];
      EXPECT_EQ(names[1], "etat.json");
    }
    // Without settle() in between, the older one is let go on the way.
    ASSERT_TRUE(replacer.replace("quatre"));
    ASSERT_TRUE(replacer.replace("cinq"));
    EXPECT_EQ(read(file_), "cinq");
  }
  EXPECT_EQ(names_in(file_.parent_path()), std::vector<std::string>{"etat.json"});
  EXPECT_EQ(unlinked_files_held(), 0);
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
