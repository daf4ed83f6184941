/*
 * Stores host commands by name and runs them after checking their arguments. dispatch looks the
 * command up, requires a JSON object and checks each declared argument, in order, for presence and
 * kind. Only then does it call the handler, turning every failure and exception into a French
 * refusal. is_repeated and repeated_arguments tell the bridge which string arguments it may keep,
 * and answer_to_json shapes an answer for the console.
 */
#include "core/command_registry.hpp"

#include <algorithm>
#include <exception>

namespace ovelune::core {
namespace {

// Builds the French phrase that ends an invalid-argument message; for example, an integer with min
// 1 and max 10 gives "un entier entre 1 et 10".
std::string kind_label(const ArgumentDefinition& definition) {
  switch (definition.kind) {
    case JsonKind::String:
      return "une chaîne de caractères";
    case JsonKind::Boolean:
      return "un booléen (true ou false)";
    case JsonKind::Integer:
      return "un entier entre " + std::to_string(definition.min) + " et " + std::to_string(definition.max);
    case JsonKind::TextList:
      return "une liste d'au plus " + std::to_string(definition.max) + " textes de " +
             std::to_string(definition.max_characters) + " caractères au plus";
  }
  return {};
}

bool matches(const ArgumentDefinition& definition, const nlohmann::json& value) {
  switch (definition.kind) {
    case JsonKind::String:
      return value.is_string();
    case JsonKind::Boolean:
      return value.is_boolean();
    case JsonKind::Integer: {
      // nlohmann stores a parsed non-negative integer as unsigned, so that case is checked first.
      // For example, 12 fails the upper bound when max is 10. Floating-point numbers fall through
      // to false.
      if (value.is_number_unsigned()) {
        const auto n = value.get<unsigned long long>();
        return n <= static_cast<unsigned long long>(definition.max) && static_cast<long long>(n) >= definition.min;
      }
      if (value.is_number_integer()) {
        const auto n = value.get<long long>();
        return n >= definition.min && n <= definition.max;
      }
      return false;
    }
    case JsonKind::TextList: {
      if (!value.is_array() || value.size() > static_cast<std::size_t>(definition.max)) return false;
      return std::all_of(value.begin(), value.end(), [&](const nlohmann::json& item) {
        if (!item.is_string()) return false;
        const auto& text = item.get_ref<const std::string&>();
        // Code points: every byte but UTF-8 continuation bytes starts one.
        const auto count = std::count_if(text.begin(), text.end(), [](char c) {
          return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
        });
        // For example, "été" is five bytes but three code points, so it fits a limit of 3.
        return static_cast<std::size_t>(count) <= definition.max_characters;
      });
    }
  }
  return false;
}

CommandAnswer refusal(std::string message) { return CommandAnswer{false, std::nullopt, std::move(message)}; }

}  // namespace

Statut CommandRegistry::add(CommandDefinition definition) {
  if (commands_.contains(definition.name)) {
    return echec("Commande déjà enregistrée : " + definition.name);
  }
  // The name is copied before the move so that the map key is never read from a moved-from
  // definition.
  std::string name = definition.name;
  commands_.emplace(std::move(name), std::move(definition));
  return Rien{};
}

CommandAnswer CommandRegistry::dispatch(std::string_view name, const nlohmann::json& arguments) const noexcept {
  try {
    const auto it = commands_.find(name);
    if (it == commands_.end()) return refusal("Commande inconnue : " + std::string(name));
    const CommandDefinition& definition = it->second;
    if (!arguments.is_object()) {
      return refusal("Arguments invalides pour " + definition.name + " : un objet JSON est attendu");
    }
    // Arguments the command does not declare are neither checked nor refused, and only the first
    // missing or invalid one is reported.
    for (const ArgumentDefinition& arg : definition.arguments) {
      const auto value = arguments.find(arg.name);
      if (value == arguments.end()) {
        return refusal("Argument manquant pour " + definition.name + " : " + arg.name);
      }
      if (!matches(arg, *value)) {
        return refusal("Argument invalide pour " + definition.name + " : " + arg.name + " doit être " + kind_label(arg));
      }
    }
    Result<CommandOutput> result = definition.handler(arguments);
    if (!result) return refusal(result.erreur());
    return CommandAnswer{true, std::move(result).value(), {}};
  } catch (const std::exception& e) {
    return refusal(std::string("Erreur interne de l'hôte : ") + e.what());
  } catch (...) {
    return refusal("Erreur interne de l'hôte");
  }
}

bool CommandRegistry::contains(std::string_view name) const { return commands_.find(name) != commands_.end(); }

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [name, definition] : commands_) out.push_back(name);
  return out;
}

bool CommandRegistry::is_repeated(std::string_view command, std::string_view argument) const {
  const auto it = commands_.find(command);
  if (it == commands_.end()) return false;
  for (const ArgumentDefinition& definition : it->second.arguments) {
    // The first argument of that name decides, and only a string argument counts as repeated.
    if (definition.name == argument) return definition.repeated && definition.kind == JsonKind::String;
  }
  return false;
}

nlohmann::json CommandRegistry::repeated_arguments() const {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, definition] : commands_) {
    for (const ArgumentDefinition& argument : definition.arguments) {
      // out[name] becomes an array on its first push, so commands without repeated arguments never
      // appear and an empty registry yields {}.
      if (argument.repeated && argument.kind == JsonKind::String) out[name].push_back(argument.name);
    }
  }
  return out;
}

nlohmann::json answer_to_json(const CommandAnswer& answer) {
  // A failure gives {"ok":false,"erreur":...}, while a success with no output still carries
  // "resultat": null.
  if (!answer.ok) return {{"ok", false}, {"erreur", answer.erreur}};
  nlohmann::json out = {{"ok", true}};
  out["resultat"] = answer.resultat ? nlohmann::json(*answer.resultat) : nlohmann::json(nullptr);
  return out;
}

}  // namespace ovelune::core
