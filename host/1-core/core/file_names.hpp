#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ovelune::core {

/// Makes one safe path component of a caller's name: every code point other than an ASCII letter,
/// digit, space, "_", "-" or "." becomes "_"; then white space is trimmed and dots stripped at both
/// ends; an empty result or ".." gives `fallback`.
std::string sanitize_component(std::string_view name, std::string_view fallback);

inline constexpr std::string_view k_default_folder = "MAVEKO";
inline constexpr std::string_view k_default_file = "document-maveko.pdf";
inline constexpr std::string_view k_default_state_folder = "com.maveko.app";

/// What the base-folder choice looks at; read from the environment and the platform by the caller.
struct BaseFolderInputs {
  std::optional<std::string> userprofile;
  std::optional<std::string> localappdata;
  std::optional<std::filesystem::path> documents;
  std::filesystem::path temporary;
};

/// USERPROFILE/Documents, else LOCALAPPDATA, else the desktop's documents folder, else the temporary folder.
std::filesystem::path choose_base_folder(const BaseFolderInputs& inputs);

}  // namespace ovelune::core
