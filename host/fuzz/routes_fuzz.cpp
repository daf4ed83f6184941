// Route dispatch with arbitrary bodies and queries, as any device on the network could send them, and the
// snapshot command with arbitrary text: nothing may crash, and every API answer must be a JSON object.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/asset_table.hpp"
#include "lan/commands.hpp"
#include "lan/router.hpp"
#include "lan/wifi_runtime.hpp"

namespace {

using namespace ovelune;
using lan::Json;

constexpr std::uint64_t k_now = 1'700'000'000'000;

const char* const k_tokens[] = {"", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
                                "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc", "inconnu"};

struct Target {
  const char* method;
  const char* path;
};
constexpr Target k_targets[] = {
    {"GET", "/api/wifi/info"},    {"GET", "/api/wifi/salt"},      {"POST", "/api/wifi/rejoindre"},
    {"POST", "/api/wifi/login"},  {"GET", "/api/wifi/snapshot"},  {"POST", "/api/wifi/mutate"},
    {"POST", "/api/wifi/logout"}, {"OPTIONS", "/api/wifi/login"}, {"PUT", "/"}};

Json account(const char* id, const char* identifiant, const char* role) {
  return {{"id", id}, {"identifiant", identifiant}, {"role", role}, {"actif", true}, {"sel_hex", "00"},
          {"pin_hash_hex", std::string("p-") + id}, {"premier_acces", false}};
}

/// A fresh state per input, so that every run can be replayed alone.
void prepare(lan::LanState& state) {
  state = lan::LanState{};
  lan::apply_snapshot(
      state,
      {{"comptes",
        {account("c1", "awa", "gestionnaire"), account("c2", "ope", "operateur"), account("c3", "lec", "lecteur")}},
       {"invitations", {{{"code", "111111"}, {"collaborateur_id", "c2"}, {"statut", "active"}}}},
       {"tables", {{"consultations", {{{"id", "r1"}, {"version_enregistrement", 5}}}}}}});
  const char* ids[] = {"c1", "c2", "c3"};
  for (int i = 0; i < 3; ++i) {
    lan::Session session;
    session.token = k_tokens[i + 1];
    session.compte_id = ids[i];
    session.cree_le_ms = k_now;
    session.derniere_activite_ms = k_now;
    session.expire_le_ms = k_now + lan::k_session_lifetime_ms;
    state.sessions.push_back(session);
  }
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const core::AssetTable assets{std::span<const core::AssetEntry>{}};
  static lan::StaticSite site(assets);
  static lan::WifiRuntime runtime;
  runtime.lan_state->state_root.reset();  // no state file: runs must not touch the disk

  FuzzedDataProvider provider(data, size);
  const auto choice = provider.ConsumeIntegralInRange<std::size_t>(0, std::size(k_targets));
  const char* token = k_tokens[provider.ConsumeIntegralInRange<std::size_t>(0, std::size(k_tokens) - 1)];
  const std::string text = provider.ConsumeRemainingBytesAsString();
  prepare(*runtime.lan_state);

  if (choice == std::size(k_targets)) {
    // maj_snapshot_wifi, as the console or the window's bridge hands it over.
    const Result<std::string> answer = lan::update_snapshot(runtime, text);
    if (answer) check(Json::parse(answer.value()).is_object());
    return 0;
  }
  lan::Request request;
  request.method = k_targets[choice].method;
  request.path = k_targets[choice].path;
  request.bearer_token = token;
  request.query = text;
  request.body = text;
  request.content_length = text.size();
  const lan::Wire wire = lan::answer(request, lan::LanAccess{*runtime.lan_mutex, *runtime.lan_state}, site,
                                     lan::ApiContext{k_now, "10.0.0.2"});
  if (choice < 7) {
    const std::size_t head_end = wire->find("\r\n\r\n");
    check(head_end != std::string::npos);
    check(Json::parse(wire->substr(head_end + 4)).is_object());
    // The state must still serialise: nothing stored may be nested beyond what a reader accepts again.
    const std::string pulled = lan::pull(runtime);
    check(Json::parse(pulled).is_object());
  }
  return 0;
}
