#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ovelune::core {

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

/// What a caller of host commands needs (the window's bridge, the console): run one by name, and know
/// which of its texts the page may keep. The window sees only this, never how commands are registered.
class CommandDispatcher {
 public:
  CommandDispatcher() = default;
  CommandDispatcher(const CommandDispatcher&) = default;
  CommandDispatcher& operator=(const CommandDispatcher&) = default;
  CommandDispatcher(CommandDispatcher&&) = default;
  CommandDispatcher& operator=(CommandDispatcher&&) = default;
  virtual ~CommandDispatcher() = default;

  /// Checks the arguments against the command's definition, then runs it. Never throws.
  [[nodiscard]] virtual CommandAnswer dispatch(std::string_view name,
                                               const nlohmann::json& arguments) const noexcept = 0;
  [[nodiscard]] virtual bool contains(std::string_view name) const = 0;
  /// The argument is a text declared `repeated` by its command.
  [[nodiscard]] virtual bool is_repeated(std::string_view command, std::string_view argument) const = 0;
  /// Every repeated argument: command name -> list of argument names.
  [[nodiscard]] virtual nlohmann::json repeated_arguments() const = 0;
};

/// The one table of host commands, shared by the window's bridge and the console.
class CommandRegistry final : public CommandDispatcher {
 public:
  /// Refuses a second command of the same name.
  Statut add(CommandDefinition definition);

  [[nodiscard]] CommandAnswer dispatch(std::string_view name, const nlohmann::json& arguments) const noexcept override;
  [[nodiscard]] bool contains(std::string_view name) const override;
  [[nodiscard]] bool is_repeated(std::string_view command, std::string_view argument) const override;
  [[nodiscard]] nlohmann::json repeated_arguments() const override;

  [[nodiscard]] std::vector<std::string> names() const;

 private:
  std::map<std::string, CommandDefinition, std::less<>> commands_;
};

/// Turns a command answer into the console's one-line JSON object.
nlohmann::json answer_to_json(const CommandAnswer& answer);

}  // namespace ovelune::core
