/*
 * Turns a bridge message into a command's arguments, remembering repeated texts between calls.
 * KeptTexts holds the last text and its identifier for each command and argument. bridge_arguments
 * first stores the texts sent whole, then fills each named one from that store, and flags a resend
 * when one is not held.
 */
#include "core/bridge_message.hpp"

#include "core/json_reader.hpp"

namespace ovelune::core {
namespace {

// The NUL separator keeps command "ab" with key "c" apart from command "a" with key "bc".
std::string slot(std::string_view command, std::string_view key) {
  std::string s(command);
  s.push_back('\0');
  s.append(key);
  return s;
}

bool usable_id(std::string_view id) { return !id.empty() && id.size() <= k_max_kept_text_id_bytes; }

}  // namespace

void KeptTexts::keep(std::string_view command, std::string_view key, std::string id, std::string text) {
  kept_.insert_or_assign(slot(command, key), Kept{std::move(id), std::move(text)});
}

const std::string* KeptTexts::find(std::string_view command, std::string_view key, std::string_view id) const {
  const auto it = kept_.find(slot(command, key));
  return it != kept_.end() && it->second.id == id ? &it->second.text : nullptr;
}

BridgeArguments bridge_arguments(BridgeMessage message, const CommandDispatcher& registry, KeptTexts& kept) {
  BridgeArguments out;
  out.arguments = read_json_or_discarded(message.json);
  if (!out.arguments.is_object()) {
    out.arguments = nullptr;
    return out;
  }
  for (auto& [key, text] : message.texts) {
    const auto id = message.kept_as.find(key);
    if (id != message.kept_as.end() && usable_id(id->second) && registry.is_repeated(message.name, key)) {
      // keep receives a copy before the next line moves the text into the arguments; in the other
      // order it would keep an empty text.
      kept.keep(message.name, key, id->second, text);
    }
    out.arguments[key] = std::move(text);
  }
  for (const auto& [key, id] : message.named) {
    const std::string* text = registry.is_repeated(message.name, key) ? kept.find(message.name, key, id) : nullptr;
    if (text == nullptr) {
      out.resend = true;
      continue;
    }
    out.arguments[key] = *text;
  }
  return out;
}

}  // namespace ovelune::core
