/*
 * Decodes base64 text by shifting each character's six-bit value into an accumulator and taking
 * out a byte whenever eight bits are held; white space is skipped and the first "=" stops reading.
 */
#include "commands/base64.hpp"

namespace ovelune::commands {
namespace {

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  unsigned int buffer = 0;
  int bits = 0;
  for (const char c : text) {
    if (is_ascii_space(c)) continue;
    if (c == '=') break;
    const int value = sextet(c);
    if (value < 0) return echec(std::string(k_invalid_base64));
    buffer = (buffer << 6U) | static_cast<unsigned int>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // With "QQ": 16, then 16<<6|16 = 1040 holding 12 bits; 4 remain, so (1040>>4)&0xFF = 65.
      // Bits shifted past the top of the unsigned accumulator wrap away unread.
      out.push_back(static_cast<char>((buffer >> static_cast<unsigned int>(bits)) & 0xFFU));
    }
  }
  return out;
}

}  // namespace ovelune::commands
