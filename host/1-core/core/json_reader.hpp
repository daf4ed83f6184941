#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ovelune::core {

/// Deepest nesting of arrays and objects accepted from outside. Records and snapshots need a handful of
/// levels; copying, printing or comparing a value nested thousands deep would exhaust the stack.
inline constexpr std::size_t k_max_json_depth = 64;

/// Reads JSON text whose arrays and objects nest at most `max_depth` deep.
/// The error is the reader's own text, or a French one for a text nested too deep.
Result<nlohmann::json> read_json(std::string_view text, std::size_t max_depth = k_max_json_depth);

/// The same reading for callers that treat any unreadable text alike: a discarded value on failure.
nlohmann::json read_json_or_discarded(std::string_view text, std::size_t max_depth = k_max_json_depth);

/// Deepest nesting of arrays and objects in the text, stopping early once beyond `limit`.
/// Brackets inside strings do not count; the text need not be valid JSON.
std::size_t json_nesting_depth(std::string_view text, std::size_t limit);

}  // namespace ovelune::core
