/*
 * Parses JSON from outside with a bound on nesting. json_nesting_depth scans the raw text, and
 * both readers refuse a text deeper than the limit before nlohmann builds any value. read_json
 * reports a failure as a message, and read_json_or_discarded as a discarded value.
 */
#include "core/json_reader.hpp"

namespace ovelune::core {

std::size_t json_nesting_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  // Example: [1,{"a":"]["}] gives 2, because brackets inside the string are skipped and an escaped
  // quote does not end it.
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return deepest;
        }
        break;
      case ']':
      case '}':
        // An unmatched closer leaves the depth at zero instead of wrapping the unsigned counter.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

namespace {

std::string too_deep(std::size_t max_depth) {
  return "imbrication trop profonde (plus de " + std::to_string(max_depth) + " niveaux)";
}

}  // namespace

Result<nlohmann::json> read_json(std::string_view text, std::size_t max_depth) {
  // The depth is checked before anything is built, so no deep value ever exists in memory.
  if (json_nesting_depth(text, max_depth) > max_depth) return echec(too_deep(max_depth));
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return echec(e.what());
  }
}

nlohmann::json read_json_or_discarded(std::string_view text, std::size_t max_depth) {
  if (json_nesting_depth(text, max_depth) > max_depth) return nlohmann::json(nlohmann::json::value_t::discarded);
  // With exceptions off, nlohmann returns a discarded value on any syntax error.
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace ovelune::core
