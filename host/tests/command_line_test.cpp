/*
 * Tests the reading of command-line words into a mode and the automation flag, and the help and
 * version texts. Help wins over version, and either wins over any other word, even an unknown one;
 * otherwise an unknown word, even an empty one, is an error naming it.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/identity.hpp"

namespace ovelune::app {
namespace {

TEST(CommandLine, ReadsTheModesAndRefusesUnknownWords) {
  struct Case {
    std::vector<std::string_view> args;
    bool ok;
    Mode mode;
    bool automation;
    const char* erreur;
  };
  const Case cases[] = {
      {{}, true, Mode::Window, false, ""},
      {{"--automation"}, true, Mode::Window, true, ""},
      {{"--console"}, true, Mode::Console, false, ""},
      {{"--help"}, true, Mode::Help, false, ""},
      {{"-h"}, true, Mode::Help, false, ""},
      {{"--version"}, true, Mode::Version, false, ""},
      {{"-V"}, true, Mode::Version, false, ""},
      // Help and version answer even beside another word, help first.
      {{"--inconnue", "--version"}, true, Mode::Version, false, ""},
      {{"--version", "--help"}, true, Mode::Help, false, ""},
      {{"--console", "--help"}, true, Mode::Help, false, ""},
      {{"--vers"}, false, Mode::Window, false, "option inconnue : --vers"},
      {{"--console", "fichier.txt"}, false, Mode::Window, false, "option inconnue : fichier.txt"},
      {{""}, false, Mode::Window, false, "option inconnue : "},
  };
  for (const Case& c : cases) {
    // Traced by the first word only; "(rien)" marks an empty command line.
    SCOPED_TRACE(c.args.empty() ? "(rien)" : std::string(c.args.front()));
    const Result<CommandLine> line = parse_command_line(c.args);
    ASSERT_EQ(line.ok(), c.ok);
    // On error only the message is checked; the mode has no meaning then.
    if (!c.ok) {
      EXPECT_EQ(line.erreur(), c.erreur);
      continue;
    }
    EXPECT_EQ(line.value().mode, c.mode);
    EXPECT_EQ(line.value().automation, c.automation);
  }
}

TEST(CommandLine, HelpAndVersionTexts) {
  // The version line is built from the product version constant and ends with a newline.
  EXPECT_EQ(version_text(), "MAVEKO Ovelune Pro " + std::string(core::k_product_version) + "\n");
  const std::string help = help_text();
  EXPECT_TRUE(help.starts_with("Utilisation : ovelune [OPTION]\n"));
  // Each option the parser accepts must appear in the help.
  for (const char* option : {"--console", "--automation", "--version", "--help"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace ovelune::app
