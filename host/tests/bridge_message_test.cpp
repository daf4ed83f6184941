/*
 * Tests how a bridge message becomes command arguments. A message carries a JSON part, texts sent
 * whole, names under which to keep those texts, and names that refer back to texts kept earlier.
 * Texts are kept only for arguments the registry marks as repeated, and a name that cannot be
 * found asks the page to resend the text whole. The steps share one KeptTexts and run in order,
 * each depending on what the earlier ones kept. A text reached by name still goes through the
 * registry's argument checks.
 */
#include "core/bridge_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovelune::core {
namespace {

using nlohmann::json;

// "pousser" has a repeated text and a bounded port, "ecrire" a plain text; the echo handler
// returns its arguments as JSON, so a test can read back what reached it.
CommandRegistry sample_registry() {
  CommandRegistry registry;
  const auto echo = [](const json& a) -> Result<CommandOutput> { return CommandOutput{a.dump()}; };
  EXPECT_TRUE(registry
                  .add({"pousser",
                        {{.name = "texte", .kind = JsonKind::String, .repeated = true},
                         {.name = "port", .kind = JsonKind::Integer, .min = 0, .max = 65535}},
                        echo})
                  .ok());
  EXPECT_TRUE(registry.add({"ecrire", {{"texte", JsonKind::String}}, echo}).ok());
  return registry;
}

// texts are sent whole, kept_as names a text sent in this message for later use, and named refers
// to a text kept before.
BridgeMessage message(std::string name, std::string json_part, std::vector<std::pair<std::string, std::string>> texts,
                      std::map<std::string, std::string> kept_as = {}, std::map<std::string, std::string> named = {}) {
  return {std::move(name), std::move(json_part), std::move(texts), std::move(kept_as), std::move(named)};
}

TEST(BridgeMessage, ListsTheRepeatedArgumentsForThePage) {
  // Only "pousser"'s "texte" is listed; an unknown command or a plain argument gives false.
  EXPECT_EQ(sample_registry().repeated_arguments(), json({{"pousser", {"texte"}}}));
  EXPECT_TRUE(sample_registry().is_repeated("pousser", "texte"));
  EXPECT_FALSE(sample_registry().is_repeated("pousser", "port"));
  EXPECT_FALSE(sample_registry().is_repeated("ecrire", "texte"));
  EXPECT_FALSE(sample_registry().is_repeated("inconnue", "texte"));
}

TEST(BridgeMessage, ATextSentOnceThenNamedReachesTheCommandWhole) {
  const CommandRegistry registry = sample_registry();
  KeptTexts kept;
  // Three megabytes stand for a text too big to resend with every message.
  const std::string big(3 * 1024 * 1024, 'x');
  struct Step {
    const char* name;
    BridgeMessage message;
    json arguments;  // null: refused by the registry later
    bool resend;
  };
  // A failed keep, from an over-long or empty name, still delivers the text and leaves the earlier
  // kept text in place. A name with another prefix, or a replaced or never-kept one, gives resend.
  const std::vector<Step> steps = {
      {"sent whole and kept",
       message("pousser", R"({"port":1})", {{"texte", big}}, {{"texte", "p:1"}}),
       {{"port", 1}, {"texte", big}},
       false},
      {"named", message("pousser", R"({"port":2})", {}, {}, {{"texte", "p:1"}}), {{"port", 2}, {"texte", big}}, false},
      {"named again", message("pousser", "{}", {}, {}, {{"texte", "p:1"}}), {{"texte", big}}, false},
      {"an unknown name", message("pousser", "{}", {}, {}, {{"texte", "p:9"}}), json::object(), true},
      {"a name from another page", message("pousser", "{}", {}, {}, {{"texte", "q:1"}}), json::object(), true},
      {"a new text replaces it",
       message("pousser", "{}", {{"texte", "neuf"}}, {{"texte", "p:2"}}),
       {{"texte", "neuf"}},
       false},
      {"the old name is gone", message("pousser", "{}", {}, {}, {{"texte", "p:1"}}), json::object(), true},
      {"the new one holds", message("pousser", "{}", {}, {}, {{"texte", "p:2"}}), {{"texte", "neuf"}}, false},
      {"not kept for an argument that is not repeated",
       message("ecrire", "{}", {{"texte", "a"}}, {{"texte", "e:1"}}),
       {{"texte", "a"}},
       false},
      {"so it cannot be named", message("ecrire", "{}", {}, {}, {{"texte", "e:1"}}), json::object(), true},
      {"an over-long name is not kept",
       message("pousser", "{}", {{"texte", "long"}}, {{"texte", std::string(k_max_kept_text_id_bytes + 1, 'i')}}),
       {{"texte", "long"}},
       false},
      {"an empty name is not kept",
       message("pousser", "{}", {{"texte", "vide"}}, {{"texte", ""}}),
       {{"texte", "vide"}},
       false},
      {"the last good one still holds",
       message("pousser", "{}", {}, {}, {{"texte", "p:2"}}),
       {{"texte", "neuf"}},
       false},
      {"a JSON part that is not an object", message("pousser", "[1]", {{"texte", "a"}}), nullptr, false},
      {"a JSON part that is not JSON", message("pousser", "{", {{"texte", "a"}}), nullptr, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const BridgeArguments out = bridge_arguments(step.message, registry, kept);
    EXPECT_EQ(out.resend, step.resend);
    // Arguments are only compared when no resend is asked; EXPECT_TRUE on == avoids printing the
    // three-megabyte text on failure.
    if (!step.resend) EXPECT_TRUE(out.arguments == step.arguments);
  }
}

TEST(BridgeMessage, ANamedTextStillGoesThroughTheArgumentChecks) {
  const CommandRegistry registry = sample_registry();
  KeptTexts kept;
  (void)bridge_arguments(message("pousser", R"({"port":1})", {{"texte", "t"}}, {{"texte", "p:1"}}), registry, kept);
  const BridgeArguments out =
      bridge_arguments(message("pousser", R"({"port":70000})", {}, {}, {{"texte", "p:1"}}), registry, kept);
  ASSERT_FALSE(out.resend);
  // The port of 70000 is out of range, so the registry refuses it even though the named text was
  // found.
  const CommandAnswer answer = registry.dispatch("pousser", out.arguments);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.erreur, "Argument invalide pour pousser : port doit être un entier entre 0 et 65535");
  const CommandAnswer good = registry.dispatch(
      "pousser",
      bridge_arguments(message("pousser", R"({"port":7})", {}, {}, {{"texte", "p:1"}}), registry, kept).arguments);
  ASSERT_TRUE(good.ok);
  // With a valid port the kept text reaches the handler unchanged.
  EXPECT_EQ(json::parse(*good.resultat), json({{"port", 7}, {"texte", "t"}}));
}

}  // namespace
}  // namespace ovelune::core
