#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace ovelune::lan {

inline constexpr std::string_view k_json_type = "application/json; charset=utf-8";
inline constexpr std::string_view k_text_type = "text/plain";
inline constexpr std::string_view k_html_type = "text/html; charset=utf-8";

/// Response bytes ready for the socket; static ones are built once and shared by every request.
using Wire = std::shared_ptr<const std::string>;

std::string_view reason_phrase(int status);

/// Status line, the four headers, a blank line and the body.
std::string serialize_response(int status, std::string_view content_type, std::string_view body);

inline Wire make_wire(int status, std::string_view content_type, std::string_view body) {
  return std::make_shared<const std::string>(serialize_response(status, content_type, body));
}

}  // namespace ovelune::lan
