/*
 * Runs the headless loop, reading requests with std::getline and writing one JSON answer each.
 * answer_line checks that a line is a JSON object with a text "commande", then passes "arguments",
 * or an empty object, to the registry.
 */
#include "app/console.hpp"

#include <string>

#include "app/json_reader.hpp"
#include "app/text.hpp"

namespace ovelune::app {
namespace {

CommandAnswer answer_line(const CommandRegistry& registry, const std::string& line) {
  const nlohmann::json request = read_json_or_discarded(line);
  if (!request.is_object()) {
    return {false, std::nullopt, "Requête invalide : un objet JSON par ligne est attendu"};
  }
  const auto name = request.find("commande");
  if (name == request.end() || !name->is_string()) {
    return {false, std::nullopt, "Requête invalide : le membre « commande » (texte) est attendu"};
  }
  const auto arguments = request.find("arguments");
  const nlohmann::json empty = nlohmann::json::object();
  return registry.dispatch(name->get<std::string>(), arguments == request.end() ? empty : *arguments);
}

}  // namespace

void run_console(const CommandRegistry& registry, std::istream& in, std::ostream& out) {
  std::string line;
  // A last line without its newline is still read; the loop ends when the input ends or fails.
  while (std::getline(in, line)) {
    // A line of only whitespace gets no answer line.
    if (text::trim(line).empty()) continue;
    // Replace invalid bytes so that the answer is always valid UTF-8 JSON.
    out << answer_to_json(answer_line(registry, line))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
        << '\n'
        << std::flush;
  }
}

}  // namespace ovelune::app
