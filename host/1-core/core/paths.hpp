#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Paths and UTF-8 text. The host's texts are UTF-8; a std::filesystem::path made from a plain
// std::string is read in the system's narrow code page on Windows, which mangles accented names.
namespace ovelune::core {

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));  // NOLINT
}

inline std::string utf8_of_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};  // NOLINT: same bytes, other char type
}

}  // namespace ovelune::core
