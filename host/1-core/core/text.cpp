/*
 * Byte-level text helpers: UTF-8 validation, repair of invalid bytes, percent decoding, ASCII
 * trimming and case folding, and a comparison that does not stop at the first difference.
 * percent_decode_lossy relies on utf8_lossy, which relies on utf8_sequence_length.
 */
#include "core/text.hpp"

#include <cstdint>

namespace ovelune::text {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) { return (c & 0xC0U) == 0x80U; }

}  // namespace

// Returns the length of a valid sequence at i, or 0 for a stray, overlong, surrogate, truncated or
// out-of-range one; i must lie inside s. Example: C3 A9 gives 0xE9 and length 2, while ED A0 80
// decodes to 0xD800 and gives 0.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto c0 = static_cast<unsigned char>(s[i]);
  if (c0 < 0x80U) return 1;
  std::size_t len = 0;
  std::uint32_t min = 0;
  if (c0 >= 0xC2U && c0 <= 0xDFU) {
    len = 2;
    min = 0x80;
  } else if ((c0 & 0xF0U) == 0xE0U) {
    len = 3;
    min = 0x800;
  } else if (c0 >= 0xF0U && c0 <= 0xF4U) {
    len = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  std::uint32_t cp = c0 & (0xFFU >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if (!is_continuation(c)) return 0;
    cp = (cp << 6U) | (c & 0x3FU);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = utf8_sequence_length(bytes, i);
    // Each invalid byte becomes one U+FFFD, and scanning resumes at the next byte.
    if (len == 0) {
      out += k_replacement;
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string percent_decode_lossy(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex characters after the percent sign, so "%4" at the end or "%zz" is
    // copied as it stands. Decoded bytes are validated afterwards: "%C3%A9" becomes é and "%FF"
    // becomes a replacement character.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    raw.push_back(text[i]);
  }
  return utf8_lossy(raw);
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_lower(text.substr(0, prefix.size())) == ascii_lower(prefix);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Differences are OR-ed over the whole length, so the loop runs the same number of times
  // wherever the strings differ. Only unequal lengths return early.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

}  // namespace ovelune::text
