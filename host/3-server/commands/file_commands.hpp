#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/command_registry.hpp"

namespace ovelune::commands {

/// Prefix of the WhatsApp click-to-chat links, compiled from the same file as the client's link builder.
inline constexpr std::string_view k_whatsapp_prefix = OVELUNE_WHATSAPP_PREFIX;

inline constexpr std::string_view k_device_source_fallback = "POSTE-LOCAL-FALLBACK";

/// The kinds of document the application writes, the only ones opened after saving (lower case).
inline constexpr std::array<std::string_view, 6> k_openable_extensions = {"pdf", "csv", "json", "ics", "png", "txt"};
inline constexpr std::string_view k_open_refused =
    "Ouverture refusée : seuls les documents PDF, CSV, JSON, ICS, PNG et TXT peuvent être ouverts après "
    "l'enregistrement.";

/// The file name (already sanitised) ends with one of the openable extensions, in any case.
bool opens_after_saving(std::string_view file_name);

struct SaveRequest {
  std::string folder;     // dossierApp
  std::string file_name;  // nomFichier
  std::string base64;     // contenuBase64
  bool open_after = false;
};

/// Writes the decoded bytes under base/folder/file_name and returns the full path.
Result<std::string> save_local_file(const SaveRequest& request, const std::filesystem::path& base);

/// Opens a WhatsApp link in the default handler; anything else is refused.
Result<Rien> open_external_url(std::string_view url);

/// The machine identifier, or the fallback text; never fails.
std::string read_device_source();

/// Registers enregistrer_fichier_local, ouvrir_url_externe and lire_source_appareil.
Statut register_file_commands(core::CommandRegistry& registry);

}  // namespace ovelune::commands
