#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ovelune::commands {

/// Lenient standard-alphabet reader: white space anywhere is skipped, the first "=" ends the data,
/// trailing bits that do not complete a byte are dropped. Any other character fails.
Result<std::string> decode_base64(std::string_view text);

inline constexpr std::string_view k_invalid_base64 = "Caractère base64 invalide";

}  // namespace ovelune::commands
