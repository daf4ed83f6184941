#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.hpp"

namespace ovelune::app {

enum class JsonKind { String, Boolean, Integer, TextList };

struct ArgumentDefinition {
  std::string name;
  JsonKind kind;
  // Inclusive bounds, checked for integers; for a list of texts, `max` is its largest number of items.
  long long min = 0;
  long long max = 0;
  // A text that the page sends again unchanged, over and over (the LAN snapshot every 2 seconds): the
  // window's bridge may keep its last value and let the page name it instead of sending it again.
  bool repeated = false;
  // For a list of texts: the most characters (code points) one may hold.
  std::size_t max_characters = 0;
};

/// A command's success: its text result, or nothing.
using CommandOutput = std::optional<std::string>;
using CommandHandler = std::function<Result<CommandOutput>(const nlohmann::json& arguments)>;

struct CommandDefinition {
  std::string name;
  std::vector<ArgumentDefinition> arguments;
  CommandHandler handler;
};

/// The answer that the bridge and the console hand back to their caller.
struct CommandAnswer {
  bool ok;
  CommandOutput resultat;
  std::string erreur;
};

/// The one table of host commands, shared by the window's bridge and the console.
class CommandRegistry {
 public:
  /// Refuses a second command of the same name.
  Statut add(CommandDefinition definition);

  /// Checks the arguments against the command's definition, then runs it. Never throws.
  [[nodiscard]] CommandAnswer dispatch(std::string_view name, const nlohmann::json& arguments) const noexcept;

  [[nodiscard]] std::vector<std::string> names() const;

  /// The argument is a text declared `repeated` by its command.
  [[nodiscard]] bool is_repeated(std::string_view command, std::string_view argument) const;
  /// Every repeated argument: command name -> list of argument names.
  [[nodiscard]] nlohmann::json repeated_arguments() const;

 private:
  std::map<std::string, CommandDefinition, std::less<>> commands_;
};

/// Turns a command answer into the console's one-line JSON object.
nlohmann::json answer_to_json(const CommandAnswer& answer);

}  // namespace ovelune::app
