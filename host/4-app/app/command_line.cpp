/*
 * Turns the program's arguments into a mode and an automation flag, and builds the French texts
 * printed for --help and --version. Parsing makes two passes: a first scan for the help and
 * version switches, then a walk over every word.
 */
#include "app/command_line.hpp"

#include <algorithm>

#include "core/identity.hpp"

namespace ovelune::app {

Result<CommandLine> parse_command_line(std::span<const std::string_view> args) {
  const auto has = [&](std::string_view a, std::string_view b) {
    return std::ranges::any_of(args, [&](std::string_view x) { return x == a || x == b; });
  };
  // Help is tested before version, so "--version --help" prints the help; both return before the
  // loop, so an unknown word next to them is never reported.
  if (has("--help", "-h")) return CommandLine{Mode::Help, false};
  if (has("--version", "-V")) return CommandLine{Mode::Version, false};

  // Starts as Window without automation; "--console --automation" gives Console with automation,
  // and repeating a switch changes nothing.
  CommandLine line;
  for (const std::string_view arg : args) {
    if (arg == "--console") {
      line.mode = Mode::Console;
    } else if (arg == "--automation") {
      line.automation = true;
    } else {
      // The first unknown word stops parsing: "--consol" gives "option inconnue : --consol".
      return echec("option inconnue : " + std::string(arg));
    }
  }
  return line;
}

std::string help_text() {
  std::string text = "Utilisation : ovelune [OPTION]\n";
  text += std::string(core::k_product_name) + " — suivi de grossesse hors ligne.\n";
  text +=
      "Sans option, ouvre la fenêtre ; si elle est déjà ouverte, la ramène au premier plan.\n"
      "\n"
      "  --console     hôte sans fenêtre : une requête JSON par ligne sur l'entrée standard,\n"
      "                une réponse JSON par ligne sur la sortie standard\n"
      "  --automation  fenêtre pilotable par WebDriver (tests), indépendante de celle déjà ouverte\n"
      "  --version     affiche la version\n"
      "  --help        affiche cette aide\n"
      "\n"
      "Voir aussi : man ovelune\n";
  return text;
}

std::string version_text() {
  return std::string(core::k_product_name) + " " + std::string(core::k_product_version) + "\n";
}

}  // namespace ovelune::app
