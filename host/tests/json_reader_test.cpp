/*
 * Checks that read_json refuses JSON nested deeper than 64 levels. It counts both arrays and
 * objects, but not brackets inside strings. The test also checks that read_json_or_discarded
 * agrees with it. The console test sends a line nested 100 000 deep followed by a shallow one, and
 * expects an error answer for the first and a normal result for the second.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/console.hpp"
#include "core/command_registry.hpp"
#include "core/json_reader.hpp"

namespace ovelune::core {
namespace {

// Wraps inner in depth brackets on each side, so nested(2) is "[[1]]".
std::string nested(std::size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(JsonReader, DepthLimit) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"flat object", R"({"a":1,"b":[1,2,{"c":"d"}]})", true},
      {"64 levels", nested(64), true},
      {"65 levels", nested(65), false},
      {"100 000 levels", nested(100'000), false},
      {"deep inside an object", R"({"record":{"id":"x","n":)" + nested(60'000) + "}}", false},
      {"objects", std::string(70, '{') + std::string(70, '}'), false},
      {"brackets inside strings do not count", "[\"" + std::string(200, '[') + "\\\"" + std::string(200, '{') + "\"]",
       true},
      {"not JSON", "pas du json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<nlohmann::json> read = read_json(c.text);
    EXPECT_EQ(read.ok(), c.ok);
    // A discarded value must come back exactly for the texts read_json refuses.
    EXPECT_EQ(read_json_or_discarded(c.text).is_discarded(), !c.ok);
  }
  EXPECT_EQ(read_json(nested(65)).erreur(), "imbrication trop profonde (plus de 64 niveaux)");
  // Syntax errors carry the JSON library's own message, which contains "parse error".
  EXPECT_TRUE(read_json("{").erreur().find("parse error") != std::string::npos) << read_json("{").erreur();
}

TEST(Console, DeepLinesAreRefusedNotFollowed) {
  CommandRegistry registry;
  ASSERT_TRUE(registry.add(
      {"echo", {}, [](const nlohmann::json& a) -> Result<CommandOutput> { return CommandOutput{a.dump()}; }}));
  // The second line nests two objects and three arrays, five levels in all, well within the limit.
  std::istringstream in(R"({"commande":"echo","arguments":{"x":)" + nested(100'000) + "}}\n" +
                        R"({"commande":"echo","arguments":{"x":)" + nested(3) + "}}\n");
  std::ostringstream out;
  app::run_console(registry, in, out);
  std::istringstream lines(out.str());
  std::string first;
  std::string second;
  std::getline(lines, first);
  std::getline(lines, second);
  // The deep line is answered with the generic invalid-request error, and reading goes on with the
  // next line.
  EXPECT_EQ(nlohmann::json::parse(first),
            nlohmann::json({{"ok", false}, {"erreur", "Requête invalide : un objet JSON par ligne est attendu"}}));
  // The echo command returns the dump of its arguments, so resultat is that JSON text as a string.
  EXPECT_EQ(nlohmann::json::parse(second), nlohmann::json({{"ok", true}, {"resultat", R"({"x":[[[1]]]})"}}));
}

}  // namespace
}  // namespace ovelune::core
