/*
 * Tests the command registry and the console loop. The sample commands cover checked arguments, an
 * empty result, a handler failure and a thrown exception, and each case checks that dispatch gives
 * either a result or a French error message. The console test feeds lines and expects one JSON
 * answer per non-blank line, in order.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/console.hpp"
#include "core/command_registry.hpp"

namespace ovelune::core {
namespace {

using nlohmann::json;

// "ecrire" needs a string, a boolean and an integer port in 0..65535; "rien" answers with no
// result, "echoue" fails with a message and "lance" throws.
CommandRegistry sample_registry() {
  CommandRegistry registry;
  EXPECT_TRUE(registry
                  .add({"ecrire",
                        {{"texte", JsonKind::String}, {"ouvrir", JsonKind::Boolean}, {"port", JsonKind::Integer, 0, 65535}},
                        [](const json& a) -> Result<CommandOutput> {
                          return CommandOutput{a["texte"].get<std::string>() + ":" + std::to_string(a["port"].get<int>())};
                        }})
                  .ok());
  EXPECT_TRUE(registry.add({"rien", {}, [](const json&) -> Result<CommandOutput> { return CommandOutput{}; }}).ok());
  EXPECT_TRUE(registry.add({"echoue", {}, [](const json&) -> Result<CommandOutput> { return echec("Échec : raison"); }}).ok());
  EXPECT_TRUE(registry.add({"lance", {}, [](const json&) -> Result<CommandOutput> { throw std::runtime_error("boum"); }}).ok());
  return registry;
}

TEST(CommandRegistry, RefusesDuplicateNames) {
  CommandRegistry registry = sample_registry();
  const Statut again = registry.add({"rien", {}, [](const json&) -> Result<CommandOutput> { return CommandOutput{}; }});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.erreur(), "Commande déjà enregistrée : rien");
}

TEST(CommandRegistry, ChecksArgumentsBeforeTheHandler) {
  const CommandRegistry registry = sample_registry();
  struct Case {
    const char* name;
    json args;
    bool ok;
    const char* text;
  };
  // An extra argument is ignored. The port bounds hold at both ends: 65536 and -1 are refused, and
  // 8.5 and the largest 64-bit value get the same message, so no value wraps into range. A thrown
  // exception becomes an internal error carrying its message.
  const Case cases[] = {
      {"ecrire", {{"texte", "a"}, {"ouvrir", true}, {"port", 80}}, true, "a:80"},
      {"ecrire", {{"texte", "a"}, {"ouvrir", true}, {"port", 80}, {"en_trop", 1}}, true, "a:80"},
      {"ecrire", {{"ouvrir", true}, {"port", 80}}, false, "Argument manquant pour ecrire : texte"},
      {"ecrire", {{"texte", 3}, {"ouvrir", true}, {"port", 80}}, false,
       "Argument invalide pour ecrire : texte doit être une chaîne de caractères"},
      {"ecrire", {{"texte", "a"}, {"ouvrir", "oui"}, {"port", 80}}, false,
       "Argument invalide pour ecrire : ouvrir doit être un booléen (true ou false)"},
      {"ecrire", {{"texte", "a"}, {"ouvrir", true}, {"port", 65536}}, false,
       "Argument invalide pour ecrire : port doit être un entier entre 0 et 65535"},
      {"ecrire", {{"texte", "a"}, {"ouvrir", true}, {"port", -1}}, false,
       "Argument invalide pour ecrire : port doit être un entier entre 0 et 65535"},
      {"ecrire", {{"texte", "a"}, {"ouvrir", true}, {"port", 8.5}}, false,
       "Argument invalide pour ecrire : port doit être un entier entre 0 et 65535"},
      {"ecrire", {{"texte", "a"}, {"ouvrir", true}, {"port", 18446744073709551615ULL}}, false,
       "Argument invalide pour ecrire : port doit être un entier entre 0 et 65535"},
      {"ecrire", json::array(), false, "Arguments invalides pour ecrire : un objet JSON est attendu"},
      {"inconnue", json::object(), false, "Commande inconnue : inconnue"},
      {"echoue", json::object(), false, "Échec : raison"},
      {"lance", json::object(), false, "Erreur interne de l'hôte : boum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const CommandAnswer answer = registry.dispatch(c.name, c.args);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(c.ok ? answer.resultat.value_or("") : answer.erreur, c.text);
  }
  // A handler returning an empty output gives an answer with no result at all.
  EXPECT_FALSE(registry.dispatch("rien", json::object()).resultat.has_value());
}

TEST(Console, OneAnswerPerLineInOrder) {
  const CommandRegistry registry = sample_registry();
  // Seven lines give six answers: the blank line gets none. The last line has no newline yet is
  // still answered.
  std::istringstream in(
      "{\"commande\":\"ecrire\",\"arguments\":{\"texte\":\"é\",\"ouvrir\":false,\"port\":1}}\n"
      "\n"
      "pas du json\n"
      "[1,2]\n"
      "{\"commande\":\"rien\"}\n"
      "{\"arguments\":{}}\n"
      "{\"commande\":\"echoue\",\"arguments\":{}}");
  std::ostringstream out;
  app::run_console(registry, in, out);
  std::istringstream lines(out.str());
  std::vector<json> answers;
  for (std::string line; std::getline(lines, line);) answers.push_back(json::parse(line));
  ASSERT_EQ(answers.size(), 6U);
  EXPECT_EQ(answers[0], json({{"ok", true}, {"resultat", "é:1"}}));
  EXPECT_EQ(answers[1]["ok"], false);
  EXPECT_EQ(answers[2]["ok"], false);
  // A command without "arguments" runs as if given none, and its empty result is written as null.
  EXPECT_EQ(answers[3], json({{"ok", true}, {"resultat", nullptr}}));
  // A line with no command name is answered with an error.
  EXPECT_EQ(answers[4]["ok"], false);
  EXPECT_EQ(answers[5], json({{"ok", false}, {"erreur", "Échec : raison"}}));
}

}  // namespace
}  // namespace ovelune::core
