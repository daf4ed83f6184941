/*
 * Implements three host commands: saving base64 content as a file under a base folder, opening a
 * WhatsApp link in the default handler, and reading a machine identifier. register_file_commands
 * declares each command's JSON arguments with their kinds and hands the values to the matching
 * function, turning its Result into a CommandOutput or passing the error text on. Saving runs in a
 * fixed order: name cleaning, open check, decoding, folder creation, writing, then the optional
 * open.
 */
#include "commands/file_commands.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "commands/base64.hpp"
#include "core/file_names.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "platform/folders.hpp"
#include "platform/platform.hpp"

namespace ovelune::commands {

bool opens_after_saving(std::string_view file_name) {
  // rfind keeps only the last extension: "notes.pdf.bat" gives "bat" and is refused. A name
  // without a dot returns false, and a trailing dot yields an empty extension that no entry
  // matches.
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = text::ascii_lower(file_name.substr(dot + 1));
  return std::ranges::find(k_openable_extensions, extension) != k_openable_extensions.end();
}

Result<std::string> save_local_file(const SaveRequest& request, const std::filesystem::path& base) {
  // Both names are cleaned first, so the extension check below judges the very name that is
  // written.
  const std::string folder_name = core::sanitize_component(request.folder, core::k_default_folder);
  const std::string file_name = core::sanitize_component(request.file_name, core::k_default_file);
  // The default application of a script or a launcher runs it: only documents of the kinds the
  // application writes are opened, and asking for anything else saves nothing.
  if (request.open_after && !opens_after_saving(file_name)) return echec(std::string(k_open_refused));
  // Decoding comes before folder creation, so invalid text leaves the disk untouched.
  Result<std::string> bytes = decode_base64(request.base64);
  if (!bytes) return echec(bytes.erreur());

  const std::filesystem::path folder = base / core::path_from_utf8(folder_name);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return echec("Création dossier impossible : " + ec.message());

  const std::filesystem::path path = folder / core::path_from_utf8(file_name);
  // trunc replaces any existing file of the same name.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return echec(std::string("Écriture fichier impossible : ") + std::strerror(errno));  // NOLINT
  out.write(bytes.value().data(), static_cast<std::streamsize>(bytes.value().size()));
  out.close();
  // Checked again after close, because write and flush errors only show in the stream state at
  // that point.
  if (!out) return echec(std::string("Écriture fichier impossible : ") + std::strerror(errno));  // NOLINT

  const std::string full_path = text::utf8_lossy(core::utf8_of_path(path));
  if (request.open_after) {
    // Opening is a courtesy: the file is saved whether or not a viewer starts.
    (void)platform::open_with_default_application(full_path);
  }
  return full_path;
}

Result<Rien> open_external_url(std::string_view url) {
  // A plain, case-sensitive prefix comparison against the prefix fixed at build time.
  if (!url.starts_with(k_whatsapp_prefix)) {
    return echec("Ouverture refusée : seule l'ouverture volontaire de WhatsApp est autorisée.");
  }
  Result<Rien> opened = platform::open_with_default_application(std::string(url));
  if (!opened) return echec("Ouverture externe impossible : " + opened.erreur());
  return Rien{};
}

std::string read_device_source() {
  return platform::machine_identifier().value_or(std::string(k_device_source_fallback));
}

Statut register_file_commands(core::CommandRegistry& registry) {
  using core::JsonKind;
  using nlohmann::json;
  // Each definition is moved into the registry. The first failed add returns its status at once,
  // and the commands added before it stay registered.
  for (core::CommandDefinition& definition : std::vector<core::CommandDefinition>{
           {"enregistrer_fichier_local",
            {{"dossierApp", JsonKind::String},
             {"nomFichier", JsonKind::String},
             {"contenuBase64", JsonKind::String},
             {"ouvrirApres", JsonKind::Boolean}},
            [](const json& a) -> Result<core::CommandOutput> {
              // The arguments fill SaveRequest in field order: folder, file name, base64 content,
              // open flag. Files go under platform::base_folder().
              Result<std::string> path = save_local_file(
                  {a["dossierApp"].get<std::string>(), a["nomFichier"].get<std::string>(),
                   a["contenuBase64"].get<std::string>(), a["ouvrirApres"].get<bool>()},
                  platform::base_folder());
              if (!path) return echec(path.erreur());
              return core::CommandOutput{std::move(path).value()};
            }},
           {"ouvrir_url_externe",
            {{"url", JsonKind::String}},
            [](const json& a) -> Result<core::CommandOutput> {
              Result<Rien> opened = open_external_url(a["url"].get<std::string>());
              if (!opened) return echec(opened.erreur());
              return core::CommandOutput{};
            }},
           {"lire_source_appareil",
            {},
            [](const json&) -> Result<core::CommandOutput> { return core::CommandOutput{read_device_source()}; }},
       }) {
    if (Statut added = registry.add(std::move(definition)); !added) return added;
  }
  return Rien{};
}

}  // namespace ovelune::commands
