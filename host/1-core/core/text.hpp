#pragma once

#include <string>
#include <string_view>

namespace ovelune::text {

/// Length of the valid UTF-8 sequence that starts at byte `i`, or 0 when none does.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i);

/// Replaces every invalid UTF-8 sequence by U+FFFD, as a lossy decoder would.
std::string utf8_lossy(std::string_view bytes);

/// Decodes %XX escapes (an invalid escape stays as written), then repairs the UTF-8.
std::string percent_decode_lossy(std::string_view text);

/// Trims ASCII white space at both ends.
std::string_view trim(std::string_view text);

std::string ascii_lower(std::string_view text);

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix);

/// Compares two secrets in time that depends only on their lengths.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace ovelune::text
