#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/command_registry.hpp"

namespace ovelune::core {

/// Longest identifier under which the page keeps a text; anything longer is no identifier of ours.
inline constexpr std::size_t k_max_kept_text_id_bytes = 64;

/// The last text of each repeated argument (CommandRegistry::is_repeated), under the identifier the page
/// gave it: the page then names that identifier instead of sending the same megabytes again.
class KeptTexts {
 public:
  void keep(std::string_view command, std::string_view key, std::string id, std::string text);
  /// The text kept for this argument when it was kept under `id`; null otherwise.
  [[nodiscard]] const std::string* find(std::string_view command, std::string_view key, std::string_view id) const;

 private:
  struct Kept {
    std::string id;
    std::string text;
  };
  std::map<std::string, Kept, std::less<>> kept_;  // key: command, NUL, argument name
};

/// One call of a host command as the page's bridge sends it: the text arguments travel apart from the
/// JSON of the others, as they are, and a repeated text the host already holds is only named.
struct BridgeMessage {
  std::string name;
  std::string json;                                        // the other arguments, one JSON object
  std::vector<std::pair<std::string, std::string>> texts;  // argument name, text
  std::map<std::string, std::string> kept_as;              // text argument -> identifier the page keeps it under
  std::map<std::string, std::string> named;                // argument -> identifier of a text sent before
};

struct BridgeArguments {
  nlohmann::json arguments;  // null when the JSON part is not an object: the registry refuses it
  /// A named text is not held here (any more): the page must send the call again with its texts whole.
  bool resend = false;
};

/// The command's arguments from a bridge message; keeps the repeated texts it carries and fills in the
/// named ones. The registry still checks every argument afterwards.
BridgeArguments bridge_arguments(BridgeMessage message, const CommandDispatcher& registry, KeptTexts& kept);

}  // namespace ovelune::core
