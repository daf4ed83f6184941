/*
 * Keeps the named host commands in a map and runs one on request after checking that each declared
 * argument is present and of the right JSON type. Every failure, including an exception thrown by
 * a handler, becomes a refusal answer instead of escaping dispatch. answer_to_json then turns an
 * answer into an object with "ok" and either "resultat" or "erreur".
 */
#include "app/command_registry.hpp"

#include <exception>

namespace ovelune::app {
namespace {

std::string kind_label(const ArgumentSpec& spec) {
  switch (spec.kind) {
    case JsonKind::String:
      return "une chaîne de caractères";
    case JsonKind::Boolean:
      return "un booléen (true ou false)";
    case JsonKind::Integer:
      return "un entier entre " + std::to_string(spec.min) + " et " + std::to_string(spec.max);
  }
  return {};
}

// Unsigned and signed JSON integers are compared separately, so a value above the largest long
// long is not turned negative before the bounds check; a floating number such as 3.0 is refused.
bool matches(const ArgumentSpec& spec, const nlohmann::json& value) {
  switch (spec.kind) {
    case JsonKind::String:
      return value.is_string();
    case JsonKind::Boolean:
      return value.is_boolean();
    case JsonKind::Integer: {
      if (value.is_number_unsigned()) {
        const auto n = value.get<unsigned long long>();
        // The upper bound is tested on the unsigned value first: with max 10, the value 2^63 fails
        // there instead of wrapping to a negative number.
        return n <= static_cast<unsigned long long>(spec.max) && static_cast<long long>(n) >= spec.min;
      }
      if (value.is_number_integer()) {
        const auto n = value.get<long long>();
        return n >= spec.min && n <= spec.max;
      }
      return false;
    }
  }
  return false;
}

CommandAnswer refusal(std::string message) { return CommandAnswer{false, std::nullopt, std::move(message)}; }

}  // namespace

Statut CommandRegistry::add(CommandSpec spec) {
  // A duplicate name is refused and the command already stored stays.
  if (commands_.contains(spec.name)) {
    return echec("Commande déjà enregistrée : " + spec.name);
  }
  // The key is copied first so it does not rely on spec's name still being intact while spec is
  // moved into the entry.
  std::string name = spec.name;
  commands_.emplace(std::move(name), std::move(spec));
  return Rien{};
}

CommandAnswer CommandRegistry::dispatch(std::string_view name, const nlohmann::json& arguments) const noexcept {
  try {
    const auto it = commands_.find(name);
    if (it == commands_.end()) return refusal("Commande inconnue : " + std::string(name));
    const CommandSpec& spec = it->second;
    // The arguments must form an object even for a command that declares none.
    if (!arguments.is_object()) {
      return refusal("Arguments invalides pour " + spec.name + " : un objet JSON est attendu");
    }
    // Only declared arguments are checked, in declaration order; the first missing or mistyped one
    // is reported, and extra members reach the handler unchecked.
    for (const ArgumentSpec& arg : spec.arguments) {
      const auto value = arguments.find(arg.name);
      if (value == arguments.end()) {
        return refusal("Argument manquant pour " + spec.name + " : " + arg.name);
      }
      if (!matches(arg, *value)) {
        return refusal("Argument invalide pour " + spec.name + " : " + arg.name + " doit être " + kind_label(arg));
      }
    }
    Result<CommandOutput> result = spec.handler(arguments);
    if (!result) return refusal(result.erreur());
    return CommandAnswer{true, std::move(result).value(), {}};
  } catch (const std::exception& e) {
    return refusal(std::string("Erreur interne de l'hôte : ") + e.what());
  } catch (...) {
    return refusal("Erreur interne de l'hôte");
  }
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> out;
  // In map order, so the names come out sorted.
  for (const auto& [name, spec] : commands_) out.push_back(name);
  return out;
}

nlohmann::json answer_to_json(const CommandAnswer& answer) {
  if (!answer.ok) return {{"ok", false}, {"erreur", answer.erreur}};
  nlohmann::json out = {{"ok", true}};
  // A success with no text result still carries "resultat": null, so the member is always there.
  out["resultat"] = answer.resultat ? nlohmann::json(*answer.resultat) : nlohmann::json(nullptr);
  return out;
}

}  // namespace ovelune::app
