/*
 * Tests the pieces behind saving and opening files. These are name sanitising, lenient base64
 * decoding, which extensions are opened after saving, the choice of base folder, and
 * save_local_file writing under a scratch folder. They also cover the external URL opener that
 * accepts only WhatsApp, and, on Linux, the XDG documents entry and machine id lookup. The TempDir
 * fixture gives each test its own empty folder and removes it afterwards.
 */
#include "commands/file_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "commands/base64.hpp"
#include "core/file_names.hpp"
#if defined(__linux__)
#include "platform/linux/user_dirs.hpp"
#endif
#include "platform/platform.hpp"

namespace ovelune::commands {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode. If the file cannot be opened, the stream has nothing to
// give and the result is empty.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the run's random seed and the test name, so each test gets its own
    // folder. The remove_all first clears anything left by an earlier run with the same seed.
    root_ = fs::temp_directory_path() /
            ("ovelune-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST(Sanitize, Component) {
  struct Case {
    const char* input;
    const char* fallback;
    const char* expected;
  };
  // Each UTF-8 character or invalid byte that is not allowed becomes one "_". So "é" (2 bytes)
  // gives one "_", "日本" gives two, and "\xFF\xFE" gives two. Slashes, backslashes, colons and
  // control characters are replaced, outer spaces and dots are trimmed, and a name left empty or
  // made only of dots takes the fallback.
  const Case cases[] = {
      {"../../x.pdf", "document-maveko.pdf", "_.._x.pdf"},
      {"...", "document-maveko.pdf", "document-maveko.pdf"},
      {"", "document-maveko.pdf", "document-maveko.pdf"},
      {"..", "MAVEKO", "MAVEKO"},
      {" .. ", "MAVEKO", "MAVEKO"},
      {"Résumé", "MAVEKO", "R_sum_"},
      {"MAVEKO Ovelune Pro", "MAVEKO", "MAVEKO Ovelune Pro"},
      {"  liste.pdf  ", "x", "liste.pdf"},
      {"a/b\\c:d", "x", "a_b_c_d"},
      {"\tnom\n", "x", "_nom_"},
      {"日本.csv", "x", "__.csv"},
      {"emoji😀.pdf", "x", "emoji_.pdf"},
      {"bad\xFF\xFE.pdf", "x", "bad__.pdf"},
      {".cache.", "x", "cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(core::sanitize_component(c.input, c.fallback), c.expected);
  }
}

TEST(Base64, LenientReader) {
  struct Case {
    const char* input;
    bool ok;
    std::string bytes;
  };
  // The decoder skips whitespace, makes padding optional and ignores everything after the first
  // "=". A lone trailing character such as "T" yields no byte. An invalid character before any "="
  // fails with the fixed message checked below.
  const Case cases[] = {
      {"TWFu", true, "Man"},
      {"TQ==", true, "M"},
      {"TQ", true, "M"},
      {"TW Fu", true, "Man"},
      {" T\tW\nF\ru\f", true, "Man"},
      {"", true, ""},
      {"TQ=garbage*", true, "M"},
      {"TWE=", true, "Ma"},
      {"T", true, ""},
      {"TW*u", false, ""},
      {"TWFu-", false, ""},
      {"/+8=", true, "\xFF\xEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Result<std::string> r = decode_base64(c.input);
    ASSERT_EQ(r.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(r.value(), c.bytes);
    } else {
      EXPECT_EQ(r.erreur(), "Caractère base64 invalide");
    }
  }
}

TEST(OpenAfterSaving, OnlyTheKindsOfDocumentTheApplicationWrites) {
  // Only the last extension counts, compared without regard to case, so "a.b.Txt" is accepted
  // while "a.pdf.lnk" is refused. A name with no dot or an empty extension is refused too.
  for (const char* name : {"a.pdf", "a.PDF", "liste.csv", "x.json", "agenda.ics", "logo.png", "notes.txt", "a.b.Txt"}) {
    EXPECT_TRUE(opens_after_saving(name)) << name;
  }
  for (const char* name : {"a.bat", "a.cmd", "a.exe", "a.desktop", "a.sh", "a.pdf.lnk", "pdf", "a.", "", "a.pdff"}) {
    EXPECT_FALSE(opens_after_saving(name)) << name;
  }
}

TEST(BaseFolder, Choice) {
  const fs::path tmp = "/tmp";
  // The four candidates are tried in order, and the first gets "Documents" appended. The last case
  // shows that empty strings count as absent, so the final fallback is used.
  EXPECT_EQ(core::choose_base_folder({"/home/u", "/appdata", fs::path("/docs"), tmp}), fs::path("/home/u/Documents"));
  EXPECT_EQ(core::choose_base_folder({std::nullopt, "/appdata", fs::path("/docs"), tmp}), fs::path("/appdata"));
  EXPECT_EQ(core::choose_base_folder({std::nullopt, std::nullopt, fs::path("/docs"), tmp}), fs::path("/docs"));
  EXPECT_EQ(core::choose_base_folder({std::nullopt, std::nullopt, std::nullopt, tmp}), tmp);
  EXPECT_EQ(core::choose_base_folder({"", "", std::nullopt, tmp}), tmp);
}

#if defined(__linux__)
TEST(UserDirs, DocumentsEntry) {
  using platform::linux_detail::documents_dir_from_user_dirs;
  // A leading $HOME is replaced with the given home, spaces are kept inside quotes, and "$HOME/"
  // alone gives no folder.
  EXPECT_EQ(documents_dir_from_user_dirs("# c\nXDG_DOCUMENTS_DIR=\"$HOME/Docs perso\"\n", "/home/u"),
            fs::path("/home/u/Docs perso"));
  EXPECT_EQ(documents_dir_from_user_dirs("XDG_DOCUMENTS_DIR=\"/srv/docs\"", "/home/u"), fs::path("/srv/docs"));
  EXPECT_FALSE(documents_dir_from_user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/\"", "/home/u"));
  EXPECT_FALSE(documents_dir_from_user_dirs("XDG_MUSIC_DIR=\"$HOME/Music\"", "/home/u"));
}
#endif

using SaveLocalFile = TempDir;

TEST_F(SaveLocalFile, WritesDecodedBytesUnderSanitisedNames) {
  // The folder and file names are sanitised separately, so "Résumé" and "../../x.pdf" stay one
  // level under root_ as R_sum_/_.._x.pdf.
  const Result<std::string> path = save_local_file({"Résumé", "../../x.pdf", "TWFu", false}, root_);
  ASSERT_TRUE(path.ok()) << path.erreur();
  EXPECT_EQ(path.value(), (root_ / "R_sum_" / "_.._x.pdf").string());
  EXPECT_EQ(read_all(path.value()), "Man");

  // Same name again replaces the file; empty content gives an empty file.
  ASSERT_TRUE(save_local_file({"Résumé", "../../x.pdf", "", false}, root_).ok());
  EXPECT_EQ(read_all(path.value()), "");
}

TEST_F(SaveLocalFile, DefaultsForEmptyNames) {
  // An empty folder name and a name made only of dots fall back to MAVEKO and document-maveko.pdf.
  const Result<std::string> path = save_local_file({"", "...", "TQ==", false}, root_);
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path.value(), (root_ / "MAVEKO" / "document-maveko.pdf").string());
  EXPECT_EQ(read_all(path.value()), "M");
}

TEST_F(SaveLocalFile, InvalidBase64WritesNothing) {
  // Decoding fails before anything touches the disk, so not even the folder is created.
  const Result<std::string> path = save_local_file({"Dossier", "a.pdf", "TW*u", false}, root_);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.erreur(), "Caractère base64 invalide");
  EXPECT_FALSE(fs::exists(root_ / "Dossier"));
}

TEST_F(SaveLocalFile, ReportsFolderAndWriteFailures) {
  // A regular file where the folder should go makes folder creation fail. A directory where the
  // file should go makes the write fail. Each failure is reported with its own fixed prefix.
  std::ofstream(root_ / "fichier") << "x";
  const Result<std::string> folder = save_local_file({"fichier", "a.pdf", "", false}, root_);
  ASSERT_FALSE(folder.ok());
  EXPECT_TRUE(folder.erreur().starts_with("Création dossier impossible : ")) << folder.erreur();

  fs::create_directories(root_ / "D" / "a.pdf");
  const Result<std::string> write = save_local_file({"D", "a.pdf", "", false}, root_);
  ASSERT_FALSE(write.ok());
  EXPECT_TRUE(write.erreur().starts_with("Écriture fichier impossible : ")) << write.erreur();
}

TEST(OpenExternalUrl, RefusesAnythingButWhatsApp) {
  // Plain http to wa.me, a host that only starts with wa.me, other schemes and the empty string
  // are all refused with the same message.
  for (const char* url : {"https://example.com/", "http://wa.me/33612", "file:///etc/passwd", "",
                          "https://wa.me.evil.example/", "javascript:alert(1)"}) {
    SCOPED_TRACE(url);
    const Result<Rien> r = open_external_url(url);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erreur(), "Ouverture refusée : seule l'ouverture volontaire de WhatsApp est autorisée.");
  }
}

TEST(OpenExternalUrl, RefusesANulCharacterInsteadOfCuttingAtIt) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL inside the std::string, since building from a plain char
  // pointer would stop at it. The opener must refuse the whole string, not act on the part before
  // the NUL.
  for (const std::string& url : {std::string(k_whatsapp_prefix) + "33612345678\0https://example.com/"s,
                                 std::string(k_whatsapp_prefix) + "\0"s}) {
    SCOPED_TRACE(url.size());
    const Result<Rien> r = open_external_url(url);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erreur(), "Ouverture externe impossible : caractère nul dans le chemin ou l'adresse");
  }
  const Result<Rien> path = platform::open_with_default_application("/tmp/a.pdf\0.sh"s);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.erreur(), "caractère nul dans le chemin ou l'adresse");
}

#if defined(__linux__)
using MachineId = TempDir;

// Missing files and whitespace-only files are skipped, the first real identifier is returned
// without its newline, and no identifier gives an empty optional.
TEST_F(MachineId, FirstNonEmptyFileTrimmed) {
  using platform::linux_detail::first_identifier_in;
  std::ofstream(root_ / "vide") << "  \n";
  std::ofstream(root_ / "id") << "0123abcd\n";
  EXPECT_EQ(first_identifier_in({root_ / "absent", root_ / "vide", root_ / "id"}), "0123abcd");
  EXPECT_FALSE(first_identifier_in({root_ / "absent", root_ / "vide"}).has_value());
}
#endif

}  // namespace
}  // namespace ovelune::commands
