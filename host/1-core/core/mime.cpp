/*
 * Maps a file name to a Content-Type by a linear scan of a small extension table, falling back to
 * a generic binary type.
 */
#include "core/mime.hpp"

#include <array>
#include <utility>

#include "core/text.hpp"

namespace ovelune::core {

std::string_view mime_type_for(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> k_types{{
      {"html", "text/html; charset=utf-8"},
      {"js", "application/javascript; charset=utf-8"},
      {"mjs", "application/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"json", "application/json; charset=utf-8"},
      {"woff2", "font/woff2"},
      {"ico", "image/x-icon"},
  }};
  // Only the last dot counts, so "app.min.JS" yields "js". A name with no dot, a trailing dot, or
  // an extension like "x.tar.gz" gets application/octet-stream.
  const auto dot = file_name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string extension = text::ascii_lower(file_name.substr(dot + 1));
    for (const auto& [ext, type] : k_types) {
      if (ext == extension) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace ovelune::core
