// The LAN routes checked against their one description (contract/lan-api.json), which the web
// client's types and status meanings are generated from: a route, a member or a status meaning
// that drifts on either side fails here or in the client's check.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compressed_assets.hpp"
#include "core/asset_table.hpp"
#include "core/command_registry.hpp"
#include "lan/commands.hpp"
#include "lan/router.hpp"
#include "lan/wifi_runtime.hpp"
#include "platform/net.hpp"

#ifndef OVELUNE_LAN_CONTRACT
#error "OVELUNE_LAN_CONTRACT must name contract/lan-api.json"
#endif

namespace ovelune::lan {
namespace {

// Parses the description once per run; parsing without exceptions means an unreadable or malformed
// file gives a value that is not an object, which DescriptionIsWellFormed reports instead of every
// test throwing.
const Json& contract() {
  static const Json value = [] {
    std::ifstream in(OVELUNE_LAN_CONTRACT, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str(), nullptr, false);
  }();
  return value;
}

const core::AssetTable& assets() {
  // A single small page is enough for the LAN commands to register; both tables are function
  // statics, so each server started by the fixture uses the same ones.
  static const ovelune::testing::CompressedAssets files{{{"/index.html", "<html></html>"}}};
  static const core::AssetTable table(files.entries);
  return table;
}

struct Reply {
  int status = 0;
  Json body;
};

// Sends one raw request and reads until the server stops transferring, so a reply is complete only
// once the connection ends or fails. A status of 0 means no usable reply: the connection failed,
// there is no header end, or the reply is under 12 bytes.
Reply http_call(std::uint16_t port, const std::string& raw) {
  Result<platform::Socket> socket = platform::tcp_connect("127.0.0.1", port, 5000);
  if (!socket) return {};
  std::string_view rest = raw;
  // send_some may send only part of the text, so the unsent rest is kept and sent again until
  // nothing is left or a send fails.
  while (!rest.empty()) {
    const auto sent = platform::send_some(socket.value(), rest);
    if (sent.status != platform::IoStatus::Transferred) break;
    rest.remove_prefix(sent.bytes);
  }
  std::string received;
  char buffer[8192];
  for (;;) {
    const auto r = platform::receive_some(socket.value(), buffer);
    if (r.status != platform::IoStatus::Transferred) break;
    received.append(buffer, r.bytes);
  }
  const std::size_t end = received.find("\r\n\r\n");
  if (end == std::string::npos || received.size() < 12) return {};
  // The status sits after "HTTP/1.1 ", so "HTTP/1.1 409 Conflict" gives substr(9, 3) = "409". A
  // body that is not JSON parses to a non-object, which the callers' is_object checks catch.
  return {std::stoi(received.substr(9, 3)), Json::parse(received.substr(end + 4), nullptr, false)};
}

/// A request to a described route; `body` is sent as is (possibly not JSON), `query` after "?".
std::string request(const Json& route, const std::string& token, const std::string& body,
                    const std::string& query = "") {
  // With query "identifiant=awa" the request line becomes "<method> <path>?identifiant=awa
  // HTTP/1.1". Only POST gets a body and its length and type headers, so a body given for a GET
  // route is dropped.
  const std::string method = route["method"].get<std::string>();
  std::string raw = method + " " + route["path"].get<std::string>() + (query.empty() ? "" : "?" + query) +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!token.empty()) raw += "Authorization: Bearer " + token + "\r\n";
  if (method == "POST")
    raw += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return raw + "\r\n" + (method == "POST" ? body : "");
}

// Maps the description's type names onto JSON checks. "integer" rejects fractional numbers, and
// any other name returns false, so a member with an unknown type can never pass.
bool has_type(const Json& value, const std::string& type) {
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  if (type == "integer") return value.is_number_integer();
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  return false;
}

// Must list exactly the names has_type accepts, or DescriptionIsWellFormed would allow a type that
// every server check then fails.
const std::set<std::string> k_types = {"string", "boolean", "integer", "object", "array"};

TEST(LanContract, DescriptionIsWellFormed) {
  const Json& c = contract();
  ASSERT_TRUE(c.is_object()) << "unreadable " << OVELUNE_LAN_CONTRACT;
  const Json& meanings = c["meanings"];
  auto check_status = [&](const std::string& where, const std::string& code, const Json& status) {
    SCOPED_TRACE(where + " " + code);
    EXPECT_EQ(code.size(), 3U);
    // A status without "meaning" looks up "", which must not be a key of meanings, so a missing
    // meaning fails here.
    EXPECT_TRUE(meanings.contains(status.value("meaning", ""))) << status.dump();
    EXPECT_FALSE(status.value("when", "").empty());
  };
  for (const auto& [code, status] : c["common_statuses"].items()) check_status("common", code, status);
  for (const auto& [name, route] : c["routes"].items()) {
    for (const auto& [code, status] : route["statuses"].items()) check_status(name, code, status);
    // Every member of a route's query, body and answer must name one of the known JSON types.
    for (const char* part : {"query", "body", "answer"}) {
      for (const auto& [member, d] : route[part].items()) {
        SCOPED_TRACE(name + "." + part + "." + member);
        EXPECT_TRUE(k_types.contains(d.value("type", ""))) << "unknown JSON type " << d["type"];
      }
    }
  }
}

// Checks both directions: each description finds a distinct host route, and every host route is
// described by some entry.
TEST(LanContract, TheHostHasExactlyTheDescribedRoutes) {
  std::set<const ApiRoute*> described;
  for (const auto& [name, route] : contract()["routes"].items()) {
    SCOPED_TRACE(name);
    const std::string method = route["method"].get<std::string>();
    const std::string path = route["path"].get<std::string>();
    const ApiRoute* found = find_api_route(method, path);
    EXPECT_NE(found, nullptr) << method << " " << path << " is not a route of the host";
    // A second description resolving to the same route, or two routes that are both missing (both
    // nullptr), fail the insert.
    EXPECT_TRUE(described.insert(found).second) << "two descriptions of one route";
    // The method is part of the route: the other one serves the page or is refused.
    EXPECT_EQ(find_api_route(method == "GET" ? "POST" : "GET", path), nullptr);
    // The path must match exactly; a trailing slash must not reach the route.
    EXPECT_EQ(find_api_route(method, path + "/"), nullptr);
  }
  for (const ApiRoute& route : api_routes()) {
    EXPECT_TRUE(described.contains(&route)) << route.method << " " << route.path << " is not described";
  }
}

class LanContractServer : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_.bind_address = "127.0.0.1";
    // A random directory under the temp path keeps each server's state apart from other runs.
    runtime_.lan_state->state_root =
        std::filesystem::temp_directory_path() / ("ovelune-contract-" + std::to_string(std::random_device{}()));
    runtime_.limits.io_timeout_ms = 2000;
    ASSERT_TRUE(register_lan_commands(registry_, runtime_, assets()));
    // Account c1 signs in with PIN hash "p"; the copy c2 is inactive for the revoked-account case.
    // Invitation 123456 is active and 654321 already used. Record r1 is stored at version 5 so
    // that a mutation based on version 2 conflicts.
    const Json account = {{"id", "c1"},    {"identifiant", "awa"}, {"nom_complet", "Awa"}, {"role", "gestionnaire"},
                          {"actif", true}, {"sel_hex", "5e1"},     {"pin_hash_hex", "p"},  {"premier_acces", false}};
    Json revoked = account;
    revoked["id"] = "c2";
    revoked["identifiant"] = "parti";
    revoked["actif"] = false;
    const Json snapshot = {{"structure", {{"nomOrganisme", "Clinique du Lac"}}},
                           {"comptes", {account, revoked}},
                           {"invitations",
                            {{{"code", "123456"}, {"collaborateur_id", "c1"}, {"statut", "active"}},
                             {{"code", "654321"}, {"collaborateur_id", "c1"}, {"statut", "consommee"}}}},
                           {"tables", {{"consultations", {{{"id", "r1"}, {"version_enregistrement", 5}}}}}},
                           {"tombstones", Json::array()}};
    // Listening on port 0 makes the system pick a port, which is handed to the server. The port
    // actually in use is then read back from the command's answer rather than assumed to be that
    // one.
    const Result<platform::Socket> probe = platform::tcp_listen("127.0.0.1", 0);
    ASSERT_TRUE(probe);
    const std::uint16_t free = platform::local_port(probe.value()).value();
    const core::CommandAnswer answer =
        registry_.dispatch("demarrer_serveur_wifi", {{"port", free}, {"snapshotJson", snapshot.dump()}});
    ASSERT_TRUE(answer.ok) << answer.erreur;
    port_ = Json::parse(*answer.resultat)["port"].get<std::uint16_t>();
  }
  void TearDown() override {
    runtime_.stop();
    // The runtime keeps its journal open; Windows removes no open file, so it goes first.
    const std::filesystem::path root = *runtime_.lan_state->state_root;
    owned_runtime_.reset();
    std::filesystem::remove_all(root);
  }

  // The runtime is owned through a pointer so TearDown can destroy it before removing its files;
  // runtime_ is declared after it so the reference is bound to an existing object.
  std::unique_ptr<lan::WifiRuntime> owned_runtime_ = std::make_unique<lan::WifiRuntime>();
  lan::WifiRuntime& runtime_ = *owned_runtime_;
  core::CommandRegistry registry_;
  std::uint16_t port_ = 0;
};

TEST_F(LanContractServer, EachRouteAnswersWhatItsDescriptionSays) {
  const Json& c = contract();
  const Json& routes = c["routes"];
  // The sign-in body carries every described member, so the valid login case also passes the
  // described-member check.
  const std::string login = R"({"identifiant":"awa","pin_hash_hex":"p","mot_de_passe_hash_hex":"",)"
                            R"("code_invite":"","nouveau_sel_hex":"","nouveau_pin_hash_hex":"",)"
                            R"("nouveau_mdp_hash_hex":"","device_label":"Téléphone"})";
  const Reply signed_in = http_call(port_, request(routes["login"], "", login));
  ASSERT_EQ(signed_in.status, 200);
  const std::string token = signed_in.body.value("token", "");
  ASSERT_FALSE(token.empty());

  // meaning is the expected meaning of the reply's status; valid marks cases whose body members
  // must all be described.
  struct Case {
    const char* route;
    const char* name;
    std::string token;
    std::string body;  // a valid case's body may use described members only
    std::string query;
    const char* meaning;
    bool valid = false;
  };
  const std::string upsert =
      R"({"op_uuid":"op-1","type":"upsert","table":"consultations",)"
      R"("record":{"id":"r2","motif":"Contrôle"},"cree_le":"2026-01-01T00:00:00.000Z","force":false})";
  // Logout cases come last so the token stays usable for the snapshot and mutate cases. The
  // malformed logout is still expected to answer with the success meaning.
  const Case cases[] = {
      {"info", "valid", "", "", "", "success", true},
      {"salt", "valid", "", "", "identifiant=awa", "success", true},
      {"salt", "no identifier", "", "", "", "refused"},
      {"salt", "revoked account", "", "", "identifiant=parti", "refused"},
      {"rejoindre", "valid", "", R"({"code":"123456","device_label":"Téléphone"})", "", "success", true},
      {"rejoindre", "malformed body", "", "{nul", "", "refused"},
      {"rejoindre", "used invitation", "", R"({"code":"654321","device_label":"x"})", "", "refused"},
      {"login", "valid", "", login, "", "success", true},
      {"login", "malformed body", "", "[1,", "", "refused"},
      {"login", "wrong PIN", "", R"({"identifiant":"awa","pin_hash_hex":"q"})", "", "refused"},
      {"snapshot", "valid", token, "", "", "success", true},
      {"snapshot", "no session", "", "", "", "session"},
      {"snapshot", "unknown session", std::string(64, 'a'), "", "", "session"},
      {"mutate", "valid", token, upsert, "", "success", true},
      {"mutate", "malformed body", token, "{\"type\":", "", "refused"},
      {"mutate", "no session", "", upsert, "", "session"},
      {"mutate", "stale version", token,
       R"({"op_uuid":"op-2","type":"upsert","table":"consultations","record":{"id":"r1"},"base_version":2})", "",
       "conflict"},
      {"logout", "malformed body", token, "{nul", "", "success"},
      {"logout", "valid", token, "{}", "", "success", true},
  };
  // Collects the route names exercised here so that a described route with no case fails at the
  // end.
  std::set<std::string> covered;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.route) + ": " + k.name);
    ASSERT_TRUE(routes.contains(k.route));
    const Json& route = routes[k.route];
    covered.insert(k.route);
    // Only valid bodies are parsed here; the malformed ones belong to cases not marked valid,
    // where this parse would throw.
    if (k.valid && !k.body.empty()) {
      const Json sent = Json::parse(k.body);
      for (const auto& [member, value] : sent.items()) {
        EXPECT_TRUE(route["body"].contains(member)) << member << " is not a described request member";
      }
    }
    const Reply reply = http_call(port_, request(route, k.token, k.body, k.query));
    ASSERT_NE(reply.status, 0) << "no answer";
    const std::string code = std::to_string(reply.status);
    // Only the route's own statuses are consulted, not common_statuses, so every reply status must
    // be listed on its route.
    ASSERT_TRUE(route["statuses"].contains(code)) << "status " << code << " is not described: " << reply.body.dump();
    EXPECT_EQ(route["statuses"][code]["meaning"].get<std::string>(), k.meaning) << reply.body.dump();
    ASSERT_TRUE(reply.body.is_object());
    if (reply.status == 200) {
      for (const auto& [member, d] : route["answer"].items()) {
        // An optional member may be missing, but when present it must still have the described
        // type.
        if (d.value("optional", false) && !reply.body.contains(member)) continue;
        EXPECT_TRUE(reply.body.contains(member) && has_type(reply.body[member], d["type"].get<std::string>()))
            << "answer member " << member << " should be " << d["type"] << ": " << reply.body.dump();
      }
    } else {
      // Every non-200 reply must carry all members of the shared error body, with "ok" false.
      for (const auto& [member, d] : c["error_body"].items()) {
        EXPECT_TRUE(reply.body.contains(member) && has_type(reply.body[member], d["type"].get<std::string>()))
            << reply.body.dump();
      }
      EXPECT_EQ(reply.body["ok"], false);
    }
    // A conflict must also flag "conflit" and return the stored record under "current" as an
    // object.
    if (std::string(k.meaning) == "conflict") {
      EXPECT_EQ(reply.body.value("conflit", false), true);
      EXPECT_TRUE(reply.body.contains("current") && reply.body["current"].is_object());
    }
  }
  for (const auto& [name, route] : routes.items()) {
    EXPECT_TRUE(covered.contains(name)) << name << " has no case here";
  }
}

// Each test gets a fresh server from the fixture, so failed sign-ins from other tests do not count
// here. Wrong PINs are sent up to 10 times, stopping at the first 429, which the description must
// mean "retry".
TEST_F(LanContractServer, RepeatedFailedSignInsAskToRetryLater) {
  const Json& login = contract()["routes"]["login"];
  int status = 0;
  for (int i = 0; i < 10 && status != 429; ++i) {
    status = http_call(port_, request(login, "", R"({"identifiant":"awa","pin_hash_hex":"faux"})")).status;
  }
  ASSERT_EQ(status, 429);
  EXPECT_EQ(login["statuses"]["429"]["meaning"], "retry");
}

}  // namespace
}  // namespace ovelune::lan
