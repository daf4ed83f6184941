/*
 * Checks that re-pushing the same snapshot text through the runtime's remembered path
 * (`update_snapshot`) leaves a state observably equal to a fresh parse-and-apply of that text. Two
 * states, one plain and one inside a `WifiRuntime`, receive identical sign-ins, mutations, pulls
 * and direct account edits between pushes, and are compared after every push. A second test covers
 * `reapply_same_snapshot`: it succeeds only for byte-identical text, and only while no other
 * application has moved the revision.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "lan/api.hpp"
#include "lan/commands.hpp"
#include "lan/lan_state.hpp"
#include "lan/wifi_runtime.hpp"

namespace ovelune::lan {
namespace {

// A fixed clock passed to every login, mutate and pull call, so both states see the same time and
// session expiries cannot drift apart.
constexpr std::uint64_t k_t0 = 1'700'000'000'000;

// The token defaults to empty, so login requests carry no bearer token while mutations pass a
// session token.
Request post(const Json& body, const std::string& token = "") {
  Request r;
  r.method = "POST";
  r.body = body.dump();
  r.bearer_token = token;
  return r;
}

// One account with first access still pending, one active invitation whose code the sign-in sends,
// one consultations record at version 5, and no tombstones.
const Json k_snapshot = {
    {"app_nom", "MAVEKO Ovelune Pro"},
    {"structure", {{"nomOrganisme", "Clinique du Lac"}}},
    {"comptes",
     {{{"id", "c1"}, {"identifiant", "awa"}, {"role", "gestionnaire"}, {"actif", true}, {"sel_hex", "5e1"},
       {"pin_hash_hex", "p1"}, {"mot_de_passe_hash_hex", ""}, {"premier_acces", true}}}},
    {"invitations", {{{"code", "123456"}, {"collaborateur_id", "c1"}, {"identifiant", "awa"}, {"statut", "active"}}}},
    {"tables", {{"consultations", {{{"id", "r1"}, {"version_enregistrement", 5}}}}}},
    {"tombstones", Json::array()},
};

/// What collaborators and the principal device can see of the state.
Json observable(const LanState& s) {
  // Only the fields gathered here are compared; anything else in `LanState` may differ without
  // failing the test.
  Json tables = Json::object();
  for (const auto& [name, table] : s.tables) tables[name] = table.value;
  Json revoked = Json::array();
  for (const Session& session : s.sessions) revoked.push_back(session.revoquee);
  Json queue = Json::array();
  for (const PendingChange& pending : s.queue) queue.push_back(pending.mutation);
  return {{"tables", tables},           {"tombstones", s.tombstones}, {"comptes", s.comptes},
          {"invitations", s.invitations}, {"structure", s.structure},   {"app_nom", s.app_nom},
          {"revision", s.revision},     {"queue", queue},           {"revoked", revoked},
          {"flags", {s.comptes_changed, s.invitations_changed}}};
}

/// The host command itself: the remembered snapshot when it still holds, else parse and apply.
void push_remembered(lan::WifiRuntime& runtime, const std::string& text) {
  // Under gtest, a failed `ASSERT` here returns from this helper only; the calling test still
  // records the failure.
  ASSERT_TRUE(update_snapshot(runtime, text));
}

/// Today's full application of a snapshot, copying its tables.
void push_full(LanState& s, const std::string& text) {
  // Always parses afresh, so this path serves as the reference the remembered path must match.
  const Json parsed = Json::parse(text);
  apply_snapshot(s, parsed);
}

TEST(LanSnapshotMemo, PushingTheSameTextAgainEndsAsAFullApplication) {
  using Step = std::function<void(LanState&)>;
  // The identical serialized text is pushed every time, so a memo keyed on the text can be hit.
  const std::string text = k_snapshot.dump();
  // A sign-in with the PIN the host holds: a first access the first time, an ordinary one after.
  const Step sign_in_first = [](LanState& s) {
    // The hashes are read from the state passed in, so the request matches whatever that state
    // holds at that moment.
    const std::string pin = s.comptes[0]["pin_hash_hex"].get<std::string>();
    const std::string mdp = s.comptes[0]["mot_de_passe_hash_hex"].get<std::string>();
    const ApiReply r = api_login(s,
                                 post({{"identifiant", "awa"}, {"pin_hash_hex", pin}, {"mot_de_passe_hash_hex", mdp},
                                       {"code_invite", "123456"},
                                       {"nouveau_sel_hex", "s2"}, {"nouveau_pin_hash_hex", "p2"},
                                       {"nouveau_mdp_hash_hex", "m2"}}),
                                 {k_t0, "10.0.0.2"});
    ASSERT_EQ(r.status, 200) << r.body;
  };
  // Every change gets its own operation id, the same in both states, so that none is taken for a resend.
  const auto mutate = [](Json body) {
    return Step([body](LanState& s) mutable {
      ASSERT_FALSE(s.sessions.empty());
      // The id is derived from how many operations that state has applied, so both states produce
      // the same id; for example, the first mutation gets "op-0".
      body["op_uuid"] = "op-" + std::to_string(s.applied_op_uuids.size());
      // Uses the newest session's token, so `sign_in_first` must run earlier in the same gap or in
      // an earlier one.
      const ApiReply r = api_mutate(s, post(body, s.sessions.back().token), {k_t0, "10.0.0.2"});
      ASSERT_EQ(r.status, 200) << r.body;
    });
  };
  const Step upsert =
      mutate({{"type", "upsert"}, {"table", "consultations"}, {"record", {{"id", "r2"}, {"motif", "écho"}}}});
  const Step remove = mutate({{"type", "delete"}, {"table", "consultations"}, {"id", "r1"}});
  // The pulled result is discarded; only the pull's effect on the state matters here.
  const Step pull = [](LanState& s) { (void)pull_mutations(s, k_t0); };
  // Edits the host's copy directly, bypassing the API.
  const Step revoke_account = [](LanState& s) { s.comptes[0]["actif"] = false; };

  struct Case {
    const char* name;
    std::vector<std::vector<Step>> gaps;  // what happens between successive pushes of the same text
  };
  // Each inner list runs on both states, then a push follows. For example, "a change pushed over,
  // then pulled" runs sign-in and upsert, pushes, pulls, pushes, then pushes once more.
  const std::vector<Case> cases = {
      {"nothing", {{}, {}}},
      {"a change, not pulled", {{sign_in_first, upsert}, {}, {}}},
      {"a change, pulled before the next push", {{sign_in_first, upsert, pull}, {}}},
      {"a change pushed over, then pulled", {{sign_in_first, upsert}, {pull}, {}}},
      {"a delete pushed over, then pulled", {{sign_in_first, remove}, {pull}, {}}},
      {"two changes, the first pushed over", {{sign_in_first, upsert}, {remove}, {pull}, {}}},
      {"a first access, then pulled", {{sign_in_first}, {pull}, {}}},
      {"a first access, not pulled", {{sign_in_first}, {}}},
      {"an account changed on the host's copy", {{sign_in_first, pull}, {revoke_account}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanState full;
    lan::WifiRuntime runtime;
    // A reference into the runtime's own state, so the steps act on the state that
    // `update_snapshot` reads and writes.
    LanState& remembered = *runtime.lan_state;
    push_full(full, text);
    push_remembered(runtime, text);
    ASSERT_EQ(observable(remembered), observable(full));
    for (const std::vector<Step>& gap : c.gaps) {
      for (const Step& step : gap) {
        // Each step is applied to both states in the same order, so any difference can only come
        // from how the snapshot was pushed.
        step(full);
        step(remembered);
      }
      push_full(full, text);
      push_remembered(runtime, text);
      ASSERT_EQ(observable(remembered), observable(full));
    }
  }
}

TEST(LanSnapshotMemo, ParsesOnlyWhenItMust) {
  lan::WifiRuntime runtime;
  LanState& s = *runtime.lan_state;
  const std::string text = k_snapshot.dump();
  // Nothing has been remembered yet, so the reuse is refused.
  EXPECT_FALSE(reapply_same_snapshot(s, text));
  push_remembered(runtime, text);
  const std::uint64_t revision = s.revision;
  // Reuse bumps the revision by exactly one, as a full application would.
  EXPECT_TRUE(reapply_same_snapshot(s, text));
  EXPECT_EQ(s.revision, revision + 1);
  // Any byte difference, even a trailing space, defeats the memo.
  EXPECT_FALSE(reapply_same_snapshot(s, text + " "));
  // A snapshot applied another way (the server's start) moves the revision: the memo no longer holds.
  apply_snapshot(s, k_snapshot);
  EXPECT_FALSE(reapply_same_snapshot(s, text));
}

}  // namespace
}  // namespace ovelune::lan
