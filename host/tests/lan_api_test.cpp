/*
 * Tests the LAN host API end to end through its free functions. Each test builds a LanState from a
 * sample snapshot, signs in with api_login to get a bearer token, then calls api_snapshot,
 * api_mutate, api_join, api_salt and api_logout with Request values and an ApiContext holding a
 * time and an address. It checks status codes, the French error bodies and the state left behind.
 * Time is passed as milliseconds counted from k_t0, so idle limits, lifetimes, invitation expiry
 * and throttle delays are tested by moving a number forward rather than by sleeping. File tests
 * point state_root at a fresh temporary folder, and Throttle is also driven directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <limits>
#include <random>

#include "core/text.hpp"
#include "lan/api.hpp"
#include "lan/commands.hpp"
#include "lan/lan_state.hpp"
#include "lan/wifi_runtime.hpp"
#include "platform/files.hpp"

namespace ovelune::lan {
namespace {

constexpr std::uint64_t k_t0 = 1'700'000'000'000;  // 2023-11-14T22:13:20.000Z
// One minute in milliseconds; the session tests move time forward in steps of 4, 5 and 6 of these.
constexpr std::uint64_t k_minute = 60'000;

// Builds an account in snapshot shape. The PIN hash is "p-" followed by the id, so the matching
// PIN for c1 is "p-c1". Every account gets the salt "5e1" and an empty password hash, so no
// password is asked for, and premier_acces is false.
Json account(const std::string& id, const std::string& identifiant, const std::string& role, bool actif = true) {
  return {{"id", id},           {"identifiant", identifiant}, {"nom_complet", "Nom " + id},
          {"role", role},       {"actif", actif},             {"sel_hex", "5e1"},
          {"pin_hash_hex", "p-" + id}, {"mot_de_passe_hash_hex", ""}, {"premier_acces", false}};
}

// Four accounts: c1 gestionnaire, c2 operateur, c3 lecteur and c4 an inactive operateur. c1's
// stored identifiant is capitalised while the tests sign in with lower case, so each sign-in also
// exercises the case-insensitive lookup. One consultations record r1 sits at version 5 with
// cree_le "x", which the version tests conflict against.
LanState sample_state() {
  LanState state;
  apply_snapshot(state, {{"structure", {{"nomOrganisme", "Clinique du Lac"}}},
                         {"comptes",
                          {account("c1", "Awa", "gestionnaire"), account("c2", "ope", "operateur"),
                           account("c3", "lec", "lecteur"), account("c4", "parti", "operateur", false)}},
                         {"invitations", Json::array()},
                         {"tables", {{"consultations", {{{"id", "r1"}, {"version_enregistrement", 5}, {"cree_le", "x"}}}}}},
                         {"tombstones", Json::array()}});
  return state;
}

// The body is serialised to text as a client would send it. An empty token means the request
// carries no bearer token at all.
Request post(const Json& body, const std::string& token = "") {
  Request r;
  r.method = "POST";
  r.body = body.dump();
  r.bearer_token = token;
  return r;
}

// The query is raw URL query text, passed on undecoded for api_salt to parse.
Request get(const std::string& token, const std::string& query = "") {
  Request r;
  r.method = "GET";
  r.bearer_token = token;
  r.query = query;
  return r;
}

// Throws if the reply body is not JSON, which would fail the calling test.
Json body_of(const ApiReply& reply) { return Json::parse(reply.body); }

// Signs in from a fixed address at `now`. A refusal is recorded with EXPECT rather than ASSERT, so
// the test goes on and the empty default token it gets back leads to 401 replies later.
std::string sign_in(LanState& state, const std::string& identifiant, const std::string& pin,
                    std::uint64_t now = k_t0) {
  const ApiReply reply =
      api_login(state, post({{"identifiant", identifiant}, {"pin_hash_hex", pin}}), {now, "10.0.0.2"});
  EXPECT_EQ(reply.status, 200) << reply.body;
  return body_of(reply).value("token", "");
}

// The idle limit is inclusive: 300000 ms since the last use passes and 360000 ms fails. Once
// expired, the session is marked revoked, so a second use gets the revocation message instead of
// the expiry one.
TEST(LanSessions, ValidationOverTime) {
  struct Case {
    const char* name;
    std::uint64_t at;  // first use after sign-in, then a second use at `then`
    int status;
    const char* erreur;
  };
  const Case cases[] = {
      {"4 minutes idle is accepted", 4 * k_minute, 200, ""},
      {"exactly 5 minutes idle is accepted", 5 * k_minute, 200, ""},
      {"6 minutes idle expires", 6 * k_minute, 401, "Session expirée après 5 minutes d'inactivité."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanState state = sample_state();
    const std::string token = sign_in(state, "awa", "p-c1");
    // The only request comes c.at after the sign-in, so the idle time measured is exactly c.at.
    const ApiReply reply = api_snapshot(state, get(token), {k_t0 + c.at, "10.0.0.2"});
    EXPECT_EQ(reply.status, c.status);
    if (c.status != 200) {
      EXPECT_EQ(body_of(reply)["erreur"], c.erreur);
      // It stays revoked, even when used again at once.
      EXPECT_EQ(body_of(api_snapshot(state, get(token), {k_t0 + c.at, ""}))["erreur"],
                "Session révoquée par le Propriétaire.");
    }
  }
}

// Each accepted request restarts the idle clock, but the lifetime is counted from the sign-in. The
// final request is refused even though it comes less than 4 minutes after the previous one, so the
// lifetime check alone decides it.
TEST(LanSessions, IdleRestartsAndLifetimeEnds) {
  LanState state = sample_state();
  const std::string token = sign_in(state, "awa", "p-c1");
  std::uint64_t now = k_t0;
  // A request every 4 minutes keeps it alive up to 24 hours after the sign-in.
  while (now + 4 * k_minute <= k_t0 + k_session_lifetime_ms) {
    // Steps of 240000 ms stay under the 5-minute idle limit. The loop stops at the last step that
    // is still within the lifetime.
    now += 4 * k_minute;
    ASSERT_EQ(api_snapshot(state, get(token), {now, ""}).status, 200) << now - k_t0;
  }
  // One millisecond past the lifetime and less than 4 minutes after the last accepted request, so
  // the idle rule cannot be the cause.
  const ApiReply late = api_snapshot(state, get(token), {k_t0 + k_session_lifetime_ms + 1, ""});
  EXPECT_EQ(late.status, 401);
  EXPECT_EQ(body_of(late)["erreur"], "Session expirée (durée maximale de 24 heures atteinte).");
}

// Two sign-ins to the same account give distinct sessions. The second uses "AWA " with upper case
// and a trailing space, which still finds c1.
TEST(LanSessions, RefusalsAndAccountChecks) {
  LanState state = sample_state();
  const std::string token = sign_in(state, "awa", "p-c1");
  const std::string other = sign_in(state, "AWA ", "p-c1");
  EXPECT_NE(token, other);
  // Tokens are 64 lower-case hexadecimal characters.
  EXPECT_EQ(token.size(), 64U);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(status_json(state, true, k_t0)["sessions"].size(), 2U);

  struct Case {
    std::string token;
    const char* erreur;
  };
  // Has the right length and alphabet but was never issued. The 63-character prefix of a real
  // token is refused too, so only whole tokens match.
  const std::string forged = std::string(63, 'a') + "b";
  for (const Case& c : {Case{"", "Jeton de session manquant."}, Case{forged, "Session inconnue ou expirée."},
                        Case{token.substr(0, 63), "Session inconnue ou expirée."}}) {
    SCOPED_TRACE(c.erreur);
    const ApiReply reply = api_snapshot(state, get(c.token), {k_t0, ""});
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(body_of(reply)["erreur"], c.erreur);
  }

  // The owner deactivates the account in a new snapshot: its sessions are revoked.
  // An explicit array: a one-element brace list is a copy for some compilers, an array for others.
  const Json comptes = Json::array({account("c1", "awa", "gestionnaire", false)});
  // A snapshot that carries only comptes replaces the accounts with c1 inactive. Both c1 sessions
  // become revoked, and status_json stops listing them.
  apply_snapshot(state, {{"comptes", comptes}});
  EXPECT_EQ(body_of(api_snapshot(state, get(token), {k_t0, ""}))["erreur"], "Session révoquée par le Propriétaire.");
  EXPECT_TRUE(status_json(state, true, k_t0)["sessions"].empty());

  // An account made inactive while the accounts-changed flag protects the host's copy is still caught.
  LanState second = sample_state();
  const std::string t2 = sign_in(second, "awa", "p-c1");
  second.comptes[0]["actif"] = false;
  EXPECT_EQ(body_of(api_snapshot(second, get(t2), {k_t0, ""}))["erreur"], "Ce compte a été révoqué par le Propriétaire.");
}

// Every refusal must answer exactly {ok:false, erreur} and create no session. c5 has an empty
// stored PIN hash and c6 has a password hash, so for c6 a right PIN alone is not enough.
TEST(LanLogin, Refusals) {
  struct Case {
    const char* name;
    Json body;
    int status;
    const char* erreur;
  };
  LanState base = sample_state();
  // An empty stored PIN hash must match no offered hash, so "x" gets the PIN error rather than a
  // session.
  base.comptes.push_back({{"id", "c5"}, {"identifiant", "sanspin"}, {"actif", true}, {"pin_hash_hex", ""}});
  base.comptes.push_back({{"id", "c6"}, {"identifiant", "mdp"}, {"actif", true}, {"pin_hash_hex", "pp"},
                          {"mot_de_passe_hash_hex", "mm"}});
  const Case cases[] = {
      {"unknown", {{"identifiant", "personne"}, {"pin_hash_hex", "x"}}, 401, "Identifiant introuvable sur l'appareil maître."},
      {"revoked", {{"identifiant", "parti"}, {"pin_hash_hex", "p-c4"}}, 403,
       "Ce compte collaborateur a été révoqué par le Propriétaire."},
      {"empty pin hash", {{"identifiant", "awa"}, {"pin_hash_hex", ""}}, 401, "Code PIN incorrect."},
      {"wrong pin", {{"identifiant", "awa"}, {"pin_hash_hex", "p-c2"}}, 401, "Code PIN incorrect."},
      {"prefix of the pin", {{"identifiant", "awa"}, {"pin_hash_hex", "p-c"}}, 401, "Code PIN incorrect."},
      {"stored pin empty", {{"identifiant", "sanspin"}, {"pin_hash_hex", "x"}}, 401, "Code PIN incorrect."},
      {"password missing", {{"identifiant", "mdp"}, {"pin_hash_hex", "pp"}}, 401, "Mot de passe incorrect."},
      {"not JSON", "pas du json", 401, "Identifiant introuvable sur l'appareil maître."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied from base for each case, so failures recorded by one case cannot lock out the next.
    LanState state = base;
    Request request = post(c.body);
    // post() would dump the JSON string with its quotes, which is valid JSON. Putting the raw text
    // back makes a body that does not parse, and it is then read like an empty object: "identifier
    // unknown".
    if (c.body.is_string()) request.body = c.body.get<std::string>();
    const ApiReply reply = api_login(state, request, {k_t0, "10.0.0.9"});
    EXPECT_EQ(reply.status, c.status);
    // Note the prefix case "p-c" is refused, so the hash comparison is on the whole text and not a
    // prefix match.
    EXPECT_EQ(body_of(reply), Json({{"ok", false}, {"erreur", c.erreur}}));
    EXPECT_TRUE(state.sessions.empty());
  }
}

// c2 is marked as a first access and holds a reserved invitation. The first login gives a new salt
// and PIN but no new password hash, so it is refused with 400.
TEST(LanLogin, FirstAccessAndInvitation) {
  LanState state = sample_state();
  state.comptes[1]["premier_acces"] = true;
  state.invitations = {{{"code", "123456"}, {"collaborateur_id", "c2"}, {"statut", "reservee"}}};
  const Json partial = {{"identifiant", "ope"}, {"pin_hash_hex", "p-c2"}, {"nouveau_sel_hex", "aa"},
                        {"nouveau_pin_hash_hex", "bb"}};
  const ApiReply missing = api_login(state, post(partial), {k_t0, ""});
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(body_of(missing)["erreur"],
            "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre "
            "nouveau PIN à 6 chiffres.");
  // A refused first access must leave the accounts untouched, so nothing is queued for the
  // principal device.
  EXPECT_FALSE(state.comptes_changed);

  Json full = partial;
  full["nouveau_mdp_hash_hex"] = "cc";
  // Spaces around the invitation code are trimmed before it is matched.
  full["code_invite"] = " 123456 ";
  full["device_label"] = std::string(100, 'x');
  const ApiReply reply = api_login(state, post(full), {k_t0, ""});
  ASSERT_EQ(reply.status, 200);
  const Json body = body_of(reply);
  EXPECT_FALSE(body["compte"].contains("pin_hash_hex"));
  EXPECT_FALSE(body["compte"].contains("sel_hex"));
  EXPECT_EQ(body["structure"]["nomOrganisme"], "Clinique du Lac");
  // A 100-character device label is cut to its first 80 characters.
  EXPECT_EQ(state.sessions.back().device_label, std::string(80, 'x'));
  EXPECT_EQ(state.sessions.back().role, "operateur");

  // comptes_maj index 1 is c2, carrying the new salt, PIN and password hashes with premier_acces
  // cleared. The reserved invitation is now consumed, and the new session is reported too.
  const Json pulled = pull_mutations(state, k_t0);
  EXPECT_EQ(pulled["comptes_maj"][1]["pin_hash_hex"], "bb");
  EXPECT_EQ(pulled["comptes_maj"][1]["mot_de_passe_hash_hex"], "cc");
  EXPECT_EQ(pulled["comptes_maj"][1]["sel_hex"], "aa");
  EXPECT_EQ(pulled["comptes_maj"][1]["premier_acces"], false);
  EXPECT_EQ(pulled["invitations_maj"][0]["statut"], "consommee");
  EXPECT_EQ(pulled["sessions"].size(), 1U);
  // A second pull gets null for both update lists: each change is handed out once, not on every
  // pull.
  const Json again = pull_mutations(state, k_t0);
  EXPECT_TRUE(again["mutations"].empty());
  EXPECT_TRUE(again["comptes_maj"].is_null());
  EXPECT_TRUE(again["invitations_maj"].is_null());
}

// Each case puts one invitation in the state and joins with a code. Only a status change to
// reservee or expiree must raise invitations_changed. Expiry is checked against expire_le_ms: k_t0
// − 1 is past, k_t0 + 1 is future, and 0 means no expiry.
TEST(LanJoin, InvitationStatuses) {
  struct Case {
    const char* name;
    Json invitation;
    const char* code;
    int status;
    const char* erreur;  // "" when accepted
    const char* statut_after;
  };
  // The base invitation is active for c2, with identifiant "ope" as a second way to find the
  // account.
  const Json base = {{"code", "123456"}, {"collaborateur_id", "c2"}, {"identifiant", "ope"}, {"statut", "active"}};
  auto with = [&base](const char* key, Json value) {
    Json j = base;
    j[key] = std::move(value);
    return j;
  };
  // In "found by identifier", collaborateur_id "zz" matches no account, so the lookup falls back
  // to the invitation's identifiant. "no account" has no statut at all, so its expected status
  // afterwards is empty text.
  const Case cases[] = {
      {"active", base, " 123456 ", 200, "", "reservee"},
      {"unknown code", base, "654321", 404, "Code d'invitation introuvable sur l'appareil maître.", "active"},
      {"empty code never matches", with("code", ""), "", 404, "Code d'invitation introuvable sur l'appareil maître.",
       "active"},
      {"used", with("statut", "consommee"), "123456", 400, "Cette invitation a déjà été utilisée.", "consommee"},
      {"cancelled", with("statut", "annulee"), "123456", 400, "Cette invitation a été annulée.", "annulee"},
      {"expired", with("expire_le_ms", k_t0 - 1), "123456", 400,
       "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.", "expiree"},
      {"expiry 0 never expires", with("expire_le_ms", 0), "123456", 200, "", "reservee"},
      {"expiry in the future", with("expire_le_ms", k_t0 + 1), "123456", 200, "", "reservee"},
      {"found by identifier", with("collaborateur_id", "zz"), "123456", 200, "", "reservee"},
      {"no account", Json({{"code", "123456"}, {"collaborateur_id", "zz"}, {"identifiant", "zz"}}), "123456", 404,
       "Compte collaborateur associé introuvable.", ""},
      {"revoked account", with("collaborateur_id", "c4"), "123456", 403, "Ce compte collaborateur a été révoqué.", "active"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanState state = sample_state();
    state.invitations = Json::array({c.invitation});
    // Without identifiant, the fallback to "ope" is gone and the invitation can only reach c4, the
    // inactive account.
    if (std::string(c.name) == "revoked account") state.invitations[0].erase("identifiant");
    const ApiReply reply = api_join(state, post({{"code", c.code}, {"device_label", "tel"}}), {k_t0, "10.0.0.3"});
    EXPECT_EQ(reply.status, c.status);
    const Json body = body_of(reply);
    if (c.status == 200) {
      // A join answers exactly these fields, the account's salt included, so the device can hash
      // the PIN it will sign in with.
      EXPECT_EQ(body, Json({{"ok", true}, {"identifiant", "ope"}, {"nom_complet", "Nom c2"}, {"role", "operateur"},
                            {"premier_acces", false}, {"a_mot_de_passe", false}, {"sel_hex", "5e1"}}));
    } else {
      EXPECT_EQ(body["erreur"], c.erreur);
    }
    EXPECT_EQ(text_member(state.invitations[0], "statut"), c.statut_after);
    // Unchanged statuses (active, consommee, annulee, none) must leave the flag false.
    const bool changed = std::string(c.statut_after) == "reservee" || std::string(c.statut_after) == "expiree";
    EXPECT_EQ(state.invitations_changed, changed);
  }
}

// "+" decodes to a space and %41 to "A", so the second query reads " Awa " once decoded and
// trimmed. Only the first identifiant parameter counts, so the later "zz" is ignored. The inactive
// c4 gives 403. A missing parameter, or one named "identifiants", gives 404.
TEST(LanSalt, QueryLookup) {
  struct Case {
    const char* query;
    int status;
  };
  for (const Case& c : {Case{"identifiant=AWA", 200}, Case{"x=1&identifiant=+%41wa+&identifiant=zz", 200},
                        Case{"identifiant=parti", 403}, Case{"identifiant=inconnu", 404}, Case{"", 404},
                        Case{"identifiants=awa", 404}}) {
    SCOPED_TRACE(c.query);
    LanState state = sample_state();
    const ApiReply reply = api_salt(state, get("", c.query), {k_t0, "10.0.0.4"});
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(body_of(reply), Json({{"ok", true}, {"sel_hex", "5e1"}, {"a_mot_de_passe", false}, {"premier_acces", false}}));
    }
  }
}

// The lecteur can write nothing, the operateur can upsert but not delete, and the gestionnaire can
// do both. The parameter cases check each message: table or op_uuid missing, an unknown type, a
// delete with no id, an upsert with no record, and a record whose id is not text.
TEST(LanMutate, RolesAndParameters) {
  struct Case {
    const char* who;
    Json body;
    int status;
    const char* erreur;
  };
  const Json upsert = {{"type", "upsert"}, {"table", "t"}, {"op_uuid", "o1"}, {"record", {{"id", "n1"}}}};
  const Json remove = {{"type", "delete"}, {"table", "t"}, {"op_uuid", "o2"}, {"id", "n1"}};
  auto without = [](Json j, const char* key) {
    j.erase(key);
    return j;
  };
  const Case cases[] = {
      {"lec", upsert, 403, "Rôle Lecteur : accès strictement en lecture seule."},
      {"lec", remove, 403, "Rôle Lecteur : accès strictement en lecture seule."},
      {"ope", remove, 403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire."},
      {"ope", upsert, 200, ""},
      {"awa", remove, 200, ""},
      {"awa", without(upsert, "table"), 400, "Paramètres de mutation incomplets (table/op_uuid)."},
      {"awa", without(upsert, "op_uuid"), 400, "Paramètres de mutation incomplets (table/op_uuid)."},
      {"awa", Json::object(), 400, "Paramètres de mutation incomplets (table/op_uuid)."},
      {"awa", Json({{"type", "patch"}, {"table", "t"}, {"op_uuid", "o"}}), 400, "Type de mutation inconnu."},
      {"awa", without(remove, "id"), 400, "Identifiant à supprimer manquant."},
      {"awa", without(upsert, "record"), 400, "Enregistrement manquant."},
      {"awa", Json({{"type", "upsert"}, {"table", "t"}, {"op_uuid", "o"}, {"record", {{"id", 5}}}}), 400,
       "Identifiant d'enregistrement manquant."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " " + c.body.dump());
    LanState state = sample_state();
    // Each PIN is "p-" followed by the account id, as built by account().
    const std::map<std::string, std::string> pins = {{"awa", "p-c1"}, {"ope", "p-c2"}, {"lec", "p-c3"}};
    const std::string token = sign_in(state, c.who, pins.at(c.who));
    // Every success must raise the revision by exactly one and queue one mutation. Every refusal
    // must change neither.
    const std::uint64_t revision = state.revision;
    const ApiReply reply = api_mutate(state, post(c.body, token), {k_t0, ""});
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(state.revision, revision + 1);
      EXPECT_EQ(state.queue.size(), 1U);
      // The queued mutation names the signer by its stored identifiant. It is lowered before
      // comparing because c1's identifiant is capitalised.
      EXPECT_EQ(text::ascii_lower(text_member(state.queue[0].mutation, "utilisateur")), c.who);
    } else {
      EXPECT_EQ(body_of(reply), Json({{"ok", false}, {"erreur", c.erreur}}));
      EXPECT_EQ(state.revision, revision);
      EXPECT_TRUE(state.queue.empty());
    }
  }
}

// r1 is stored at version 5. The new version is one more than the larger of the stored version and
// the base: base 7 gives 8, and no base gives 6. A base below the stored version is a 409 conflict
// unless force is the boolean true. A negative or fractional base counts as absent.
TEST(LanMutate, VersionsConflictsAndIdempotence) {
  struct Case {
    const char* name;
    Json extra;
    int status;
    std::uint64_t version;
  };
  // For "force must be true", the text "true" does not count, so base 3 still conflicts.
  const Case cases[] = {
      {"base 3 on stored 5 conflicts", {{"base_version", 3}}, 409, 5},
      {"forced base 3 stores 6", {{"base_version", 3}, {"force", true}}, 200, 6},
      {"base 7 stores 8", {{"base_version", 7}}, 200, 8},
      {"no base stores 6", Json::object(), 200, 6},
      {"negative base counts as absent", {{"base_version", -1}}, 200, 6},
      {"fractional base counts as absent", {{"base_version", 2.5}}, 200, 6},
      {"force must be true", {{"base_version", 3}, {"force", "true"}}, 409, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanState state = sample_state();
    const std::string token = sign_in(state, "awa", "p-c1");
    Json body = {{"type", "upsert"}, {"table", "consultations"}, {"op_uuid", "op-1"},
                 {"record", {{"id", "r1"}, {"poids", 61}, {"est_formation", true}}}};
    // Merges the case's extra members into the request body.
    body.update(c.extra);
    const std::uint64_t revision = state.revision;
    const ApiReply reply = api_mutate(state, post(body, token), {k_t0 + 1000, ""});
    EXPECT_EQ(reply.status, c.status);
    const Json answer = body_of(reply);
    // The conflict reply carries this stored record as "current", so the device can show what
    // changed elsewhere.
    const Json& stored = state.tables["consultations"].value[0];
    EXPECT_EQ(stored["version_enregistrement"], c.version);
    if (c.status == 409) {
      EXPECT_EQ(answer, Json({{"ok", false}, {"conflit", true},
                              {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                              {"current", stored}, {"revision", revision}}));
      EXPECT_TRUE(state.queue.empty());
      continue;
    }
    // The reply and the queued mutation both carry the record as stored, not as sent.
    EXPECT_EQ(answer["record"], stored);
    EXPECT_EQ(stored["cree_le"], "x");
    // cree_le keeps the stored "x". modifie_le comes from now = k_t0 + 1000, one second after
    // k_t0.
    EXPECT_EQ(stored["modifie_le"], "2023-11-14T22:13:21.000Z");
    // The client sent est_formation true, and the stored record has it false.
    EXPECT_EQ(stored["est_formation"], false);
    EXPECT_EQ(stored["op_uuid"], "op-1");
    EXPECT_EQ(state.queue.at(0).mutation["record"], stored);
    // Resending the same operation changes nothing.
    const ApiReply resent = api_mutate(state, post(body, token), {k_t0 + 2000, ""});
    // The same op_uuid is answered as idempotent with the revision the first send reached, and
    // nothing more is queued.
    EXPECT_EQ(body_of(resent), Json({{"ok", true}, {"idempotent", true}, {"revision", revision + 1}}));
    EXPECT_EQ(state.queue.size(), 1U);
  }
}

// Unknown tables are created on the first upsert. A delete removes the row and leaves a tombstone,
// and a later upsert of the same id removes the tombstone.
TEST(LanMutate, NewRecordsDeletesAndTombstones) {
  LanState state = sample_state();
  const std::string token = sign_in(state, "awa", "p-c1");
  const std::uint64_t now = k_t0 + 42;
  const ApiReply created = api_mutate(
      state, post({{"type", "upsert"}, {"table", "vaccins"}, {"op_uuid", "a"}, {"record", {{"id", "v1"}}}}, token),
      {now, ""});
  ASSERT_EQ(created.status, 200);
  const Json record = body_of(created)["record"];
  // A new record starts at version 1, with cree_le and modifie_le both set from now; the 42 ms
  // shows in the milliseconds of the time text.
  EXPECT_EQ(record["version_enregistrement"], 1);
  EXPECT_EQ(record["cree_le"], record["modifie_le"]);
  EXPECT_EQ(record["cree_le"], "2023-11-14T22:13:20.042Z");

  const ApiReply removed = api_mutate(
      state, post({{"type", "delete"}, {"table", "consultations"}, {"op_uuid", "b"}, {"id", "r1"}}, token), {now, ""});
  ASSERT_EQ(removed.status, 200);
  EXPECT_TRUE(state.tables["consultations"].value.empty());
  // deleted_by is c1's stored identifiant, with its capital, not the lower-case text used to sign
  // in.
  EXPECT_EQ(state.tombstones, Json::array({{{"table", "consultations"}, {"id", "r1"},
                                            {"deleted_at", "2023-11-14T22:13:20.042Z"}, {"deleted_by", "Awa"}}}));
  // Upserting the record again lifts its marker.
  (void)api_mutate(state,
                   post({{"type", "upsert"}, {"table", "consultations"}, {"op_uuid", "c"}, {"record", {{"id", "r1"}}}},
                        token),
                   {now, ""});
  EXPECT_TRUE(state.tombstones.empty());

  // The principal device's snapshot, not yet aware of the changes, still holds r1 and lacks v1:
  // pending mutations are re-applied on top until they are pulled.
  LanState second = sample_state();
  const std::string t2 = sign_in(second, "awa", "p-c1");
  (void)api_mutate(second, post({{"type", "delete"}, {"table", "consultations"}, {"op_uuid", "d"}, {"id", "r1"}}, t2),
                   {now, ""});
  (void)api_mutate(second, post({{"type", "upsert"}, {"table", "neuve"}, {"op_uuid", "e"}, {"record", {{"id", "n"}}}}, t2),
                   {now, ""});
  // The incoming snapshot still has r1 and has no "neuve" table. The snapshot reply removes r1
  // again and adds neuve, because the delete and the upsert are still pending.
  apply_snapshot(second, {{"tables", {{"consultations", {{{"id", "r1"}}, {{"id", "r2"}}}}}}});
  const Json snapshot = body_of(api_snapshot(second, get(t2), {now, ""}));
  EXPECT_EQ(snapshot["tables"]["consultations"], Json::array({{{"id", "r2"}}}));
  EXPECT_EQ(snapshot["tables"]["neuve"][0]["id"], "n");
  // Pulled but not confirmed, they stay on top: the principal device may not have stored them yet.
  (void)pull_mutations(second, now);
  // After a pull without confirmation, the changes are still replayed, and a second pull hands out
  // both again.
  apply_snapshot(second, {{"tables", {{"consultations", {{{"id", "r2"}}}}}}});
  EXPECT_TRUE(body_of(api_snapshot(second, get(t2), {now, ""}))["tables"].contains("neuve"));
  EXPECT_EQ(pull_mutations(second, now)["mutations"].size(), 2U);
  // Returns true because "d" and "e" were confirmed. The unknown id "inconnue" is ignored.
  EXPECT_TRUE(confirm_mutations(second, {"d", "e", "inconnue"}));
  EXPECT_TRUE(write_noted_changes(second));
  apply_snapshot(second, {{"tables", {{"consultations", {{{"id", "r2"}}}}}}});
  // Once confirmed and written, the changes are no longer replayed, so a snapshot without neuve
  // shows none.
  EXPECT_FALSE(body_of(api_snapshot(second, get(t2), {now, ""}))["tables"].contains("neuve"));
  EXPECT_TRUE(pull_mutations(second, now)["mutations"].empty());
  // Confirming an id that is no longer pending returns false.
  EXPECT_FALSE(confirm_mutations(second, {"d"}));
}

// Ids cycle through r0 to r6, so 1001 upserts make 7 records. r0 is written for i = 0, 7, … 994,
// which is 143 times. Without a base, each write raises its version by one from 1, giving 143.
TEST(LanMutate, KeepsTheLastThousandOperationIds) {
  LanState state = sample_state();
  const std::string token = sign_in(state, "awa", "p-c1");
  for (int i = 0; i < 1001; ++i) {
    const std::string op = "op-" + std::to_string(i);
    ASSERT_EQ(api_mutate(state,
                         post({{"type", "upsert"}, {"table", "t"}, {"op_uuid", op}, {"record", {{"id", "r" + std::to_string(i % 7)}}}},
                              token),
                         {k_t0, ""})
                  .status,
              200);
  }
  // Only the newest 1000 operation ids are remembered: op-0, the oldest, is dropped.
  ASSERT_EQ(state.applied_op_uuids.size(), 1000U);
  EXPECT_EQ(state.applied_op_uuids.front(), "op-1");
  EXPECT_EQ(state.applied_op_uuids.back(), "op-1000");
  EXPECT_EQ(state.tables["t"].value.size(), 7U);
  EXPECT_EQ(state.tables["t"].value[0]["version_enregistrement"], 143);
}

// Members of the wrong type are ignored or reset: a numeric app_nom keeps the default name, a text
// structure becomes an empty object, and a text comptes or an array tables changes nothing. Each
// snapshot still raises the revision by one, from 1 up to 4.
TEST(LanSnapshot, AppliesMembersAndKeepsChangedCopies) {
  LanState state;
  EXPECT_EQ(state.revision, 1U);
  apply_snapshot(state, {{"app_nom", 5}, {"structure", "x"}, {"comptes", "pas une liste"}, {"tables", Json::array()}});
  EXPECT_EQ(state.app_nom, "MAVEKO");
  EXPECT_EQ(state.structure, Json::object());
  // The first snapshot alone moves the revision from 1 to 2, even though none of its members were
  // usable.
  EXPECT_EQ(state.revision, 2U);
  apply_snapshot(state, {{"app_nom", "Ovelune"}, {"app_version", "1.0.1"}, {"identifiant_paquet", "com.x"},
                         {"comptes", {account("c1", "a", "lecteur")}}, {"invitations", {{{"code", "1"}}}}});
  EXPECT_EQ(state.app_nom, "Ovelune");
  EXPECT_EQ(state.comptes.size(), 1U);
  state.comptes_changed = true;
  state.invitations_changed = true;
  // With both changed flags set, the incoming comptes and invitations are ignored, so the host's
  // edited copies survive.
  apply_snapshot(state, {{"comptes", Json::array()}, {"invitations", Json::array()}});
  EXPECT_EQ(state.comptes.size(), 1U);
  EXPECT_EQ(state.invitations.size(), 1U);
  EXPECT_EQ(state.revision, 4U);
  // The structure has no nomOrganisme, so structure_nom falls back to the default text.
  EXPECT_EQ(api_info(state).body,
            Json({{"mode_principal", true}, {"app_nom", "Ovelune"}, {"app_version", "1.0.1"},
                  {"structure_nom", "Mon Entreprise"}, {"revision", 4}})
                .dump());
}

// Each test gets its own temporary root, named with a random number and removed afterwards, so
// file tests do not see each other's state files.
class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("ovelune-lan-" + std::to_string(std::random_device{}()));
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

// The package id "../Résumé" is reduced to "_R_sum_", so the file stays under the app folder
// inside the root. The state file holds sessions but no accounts. The mutation goes to the
// journal, and both files have no group or other permission bits.
TEST_F(StateFileTest, WrittenOwnerOnlyAndReloaded) {
  LanState state = sample_state();
  state.state_root = root_;
  state.identifiant_paquet = "../Résumé";
  const std::string token = sign_in(state, "awa", "p-c1");
  const std::string revoked = sign_in(state, "ope", "p-c2");
  (void)api_logout(state, post(Json::object(), revoked), {k_t0, ""});
  (void)api_mutate(state, post({{"type", "upsert"}, {"table", "t"}, {"op_uuid", "u1"}, {"record", {{"id", "x"}}}}, token),
                   {k_t0, ""});
  // The app folder uses the default app name, since nothing here set app_nom.
  const auto path = root_ / "MAVEKO" / "_R_sum_" / "wifi_state.json";
  ASSERT_EQ(state_file_path(state), path);
  ASSERT_TRUE(std::filesystem::exists(path));
#if !defined(_WIN32)  // Windows keeps a user's files private by the profile folder's access list
  const auto perms = std::filesystem::status(path).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
#endif
  // Both sessions are written, the revoked one included; it is dropped only when the file is
  // loaded again.
  const Json file = Json::parse(std::ifstream(path));
  EXPECT_EQ(file["sessions"].size(), 2U);
  EXPECT_FALSE(file.contains("comptes"));
  // The change itself is in the journal beside it, which is kept to its owner too.
  const auto journal = path.parent_path() / std::string(k_journal_file_name);
#if !defined(_WIN32)
  EXPECT_EQ(std::filesystem::status(journal).permissions() &
                (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
#endif
  std::string last_line;
  std::ifstream in(journal);
  for (std::string line; std::getline(in, line);) last_line = line;
  EXPECT_EQ(Json::parse(last_line)["mutation"], state.queue.at(0).mutation);

  LanState restarted;
  restarted.state_root = root_;
  restarted.identifiant_paquet = "../Résumé";
  EXPECT_FALSE(load_durable_state(restarted, k_t0 + 1));
  EXPECT_EQ(restarted.sessions.size(), 1U);  // the revoked one is dropped
  EXPECT_EQ(restarted.sessions[0].token, token);
  EXPECT_EQ(restarted.applied_op_uuids, std::deque<std::string>{"u1"});
  EXPECT_EQ(restarted.revision, state.revision);
  ASSERT_EQ(restarted.queue.size(), 1U);
  EXPECT_EQ(restarted.queue[0].mutation, state.queue[0].mutation);
  EXPECT_EQ(pull_mutations(restarted, k_t0 + 1)["mutations"], Json::array({state.queue[0].mutation}));
  // Expired sessions are dropped too, and a larger revision in memory is kept.
  restarted.revision = 500;
  // At the lifetime plus one millisecond the live session has expired too. A file revision lower
  // than 500 does not lower the one in memory.
  reload_state_file(restarted, k_t0 + k_session_lifetime_ms + 1);
  EXPECT_TRUE(restarted.sessions.empty());
  EXPECT_EQ(restarted.revision, 500U);
}

// A truncated object, an array, an empty file, and members of the wrong type all leave the
// revision at 1 and the remembered ids as they were.
TEST_F(StateFileTest, CorruptOrMissingFileLeavesStateUnchanged) {
  // The last content has a negative revision and a text where a list is expected.
  for (const char* content : {"{\"sessions\": [", "[1,2]", "", "{\"revision\": -3, \"applied_op_uuids\": \"x\"}"}) {
    SCOPED_TRACE(content);
    LanState state;
    state.state_root = root_;
    state.applied_op_uuids = {"kept"};
    std::filesystem::create_directories(root_ / "MAVEKO" / "com.maveko.app");
    std::ofstream(root_ / "MAVEKO" / "com.maveko.app" / "wifi_state.json") << content;
    reload_state_file(state, k_t0);
    EXPECT_EQ(state.revision, 1U);
    EXPECT_EQ(state.applied_op_uuids, std::deque<std::string>{"kept"});
  }
  // A root with no folder at all is simply nothing to load.
  LanState nowhere;
  nowhere.state_root = root_ / "absent";
  reload_state_file(nowhere, k_t0);
  EXPECT_EQ(nowhere.revision, 1U);
}

/// What collaborators and the principal device can see of the state, and what decides a re-send.
Json visible(const LanState& s) {
  Json tables = Json::object();
  for (const auto& [name, table] : s.tables) tables[name] = table.value;
  Json queue = Json::array();
  for (const PendingChange& p : s.queue) queue.push_back(p.mutation);
  Json tokens = Json::array();
  for (const Session& session : s.sessions) tokens.push_back(session.token);
  // pending_ops is compared by size only. The two flags are paired so a rollback has to restore
  // both.
  return {{"tables", tables},     {"tombstones", s.tombstones}, {"applied", s.applied_op_uuids},
          {"queue", queue},       {"pending", s.pending_ops.size()}, {"tokens", tokens},
          {"comptes", s.comptes}, {"flags", {s.comptes_changed, s.invitations_changed}}};
}

// With deferred writes, changes are applied in memory but handed out only after a durable write.
// Here a batch of changes, one of them resting on an earlier one in the batch, shares one write
// that fails. Every visible effect must then be taken back, apart from tables, and a retry of the
// same operation must be applied again rather than answered as already done.
TEST(LanDurability, AFailedWriteTakesBackEveryTentativeChangeAndTheRetryIsApplied) {
  LanState state = sample_state();
  const std::string token = sign_in(state, "awa", "p-c1");
  (void)api_mutate(state, post({{"type", "upsert"}, {"table", "consultations"}, {"op_uuid", "old"}, {"record", {{"id", "r0"}}}}, token),
                   {k_t0, ""});
  // Pushed directly, these fill the remembered ids past their 1000 cap, so new ids in the batch
  // would drop old ones; the later equality with `before` checks that they come back.
  for (int i = 0; i < 1000; ++i) state.applied_op_uuids.push_back("fill-" + std::to_string(i));
  state.deferred_writes = true;  // as with a writer: changes wait for the write
  const Json before = visible(state);
  // The change count already durable before the batch; the failed finish must report a later one.
  const std::uint64_t durable = state.state_changes;

  // Several changes share the write that fails, one built on another, and a snapshot comes between.
  const auto mutate = [&](const Json& body) { return api_mutate(state, post(body, token), {k_t0 + 1, ""}); };
  // Based on r1's stored version 5, so it is accepted and would store version 6.
  const Json upsert = {{"type", "upsert"}, {"table", "consultations"}, {"op_uuid", "u1"}, {"base_version", 5},
                       {"record", {{"id", "r1"}, {"motif", "écho"}}}};
  EXPECT_EQ(mutate(upsert).status, 200);
  EXPECT_EQ(mutate({{"type", "delete"}, {"table", "consultations"}, {"op_uuid", "d1"}, {"id", "r0"}}).status, 200);
  EXPECT_EQ(mutate({{"type", "upsert"}, {"table", "neuve"}, {"op_uuid", "n1"}, {"record", {{"id", "n"}}}}).status, 200);
  // A session created during the batch is tentative as well and must vanish on failure.
  EXPECT_EQ(api_login(state, post({{"identifiant", "ope"}, {"pin_hash_hex", "p-c2"}}), {k_t0 + 1, ""}).status, 200);
  // Only the earlier "old" mutation is handed out; the three in the batch wait for their write.
  EXPECT_TRUE(pull_mutations(state, k_t0 + 1)["mutations"].size() == 1U) << "tentative changes are not handed out";
  // The write is prepared here, so the snapshot and the u2 upsert below come after it.
  const DurableWork work = prepare_durable_work(state);
  const Json snapshot = {{"tables", {{"consultations", {{{"id", "r1"}, {"version_enregistrement", 5}, {"cree_le", "x"}}}}}}};
  apply_snapshot(state, snapshot);
  // Remembering the snapshot text lets the rollback rebuild the tables from it.
  remember_snapshot(state, snapshot.dump(), snapshot);
  EXPECT_EQ(mutate({{"type", "upsert"}, {"table", "consultations"}, {"op_uuid", "u2"}, {"record", {{"id", "r1"}}}}).status, 200);

  // echec wraps the out-of-space text as a failure. The returned value is the latest change count,
  // which is above `durable` because the batch was never made durable.
  const std::uint64_t last = finish_durable_work(state, work, echec(platform::out_of_space_text()));
  EXPECT_EQ(last, state.state_changes);
  EXPECT_GT(last, durable);
  EXPECT_EQ(state.durability.error, "Espace disque insuffisant sur l'appareil maître : modification non enregistrée.");
  // As before the failed write, but for the tables, which the next snapshot rebuilds in full.
  Json after = visible(state);
  Json expected = before;
  after.erase("tables");
  expected.erase("tables");
  EXPECT_EQ(after, expected);
  // Returns false here, and the plain apply_snapshot that follows rebuilds the tables.
  EXPECT_FALSE(reapply_same_snapshot(state, snapshot.dump()));
  apply_snapshot(state, snapshot);
  // The snapshot's r1 at version 5, plus r0 replayed from the still-pending "old" upsert at k_t0;
  // u1, d1, n1 and u2 are all gone.
  EXPECT_EQ(visible(state)["tables"]["consultations"], Json::array({{{"id", "r1"}, {"version_enregistrement", 5}, {"cree_le", "x"}},
                                                                     {{"id", "r0"}, {"version_enregistrement", 1}, {"op_uuid", "old"},
                                                                      {"cree_le", iso_utc(k_t0)}, {"modifie_le", iso_utc(k_t0)},
                                                                      {"est_formation", false}}}));
  // After a failed write the journal is rewritten whole on the next write.
  EXPECT_TRUE(state.durability.journal_rewrite);

  // The retry is applied on the version it was based on, not answered as already applied.
  const ApiReply retried = mutate(upsert);
  // Applied from base 5 again, giving 6, because its op_uuid was taken back with the failed batch.
  EXPECT_EQ(body_of(retried)["record"]["version_enregistrement"], 6);
  const DurableWork next = prepare_durable_work(state);
  // A successful finish returns 0 and clears the error, and then "old" and u1 are both handed out.
  EXPECT_EQ(finish_durable_work(state, next, Rien{}), 0U);
  EXPECT_EQ(state.durability.error, "");
  EXPECT_EQ(pull_mutations(state, k_t0 + 1)["mutations"].size(), 2U);
}

// load_journal_text reads one JSON object per line, and its result tells whether every line was
// read whole. A line with a mutation queues it and records its id. A line without one, such as the
// head here, can only raise the revision: the list still starts with "z".
TEST(LanDurability, JournalLinesAreReadEachOnceAndDamageIsNoticed) {
  const std::string u1 = R"({"mutation":{"op_uuid":"u1","type":"upsert","table":"t","record":{"id":"a"}},"revision":7})";
  const std::string d1 = R"({"mutation":{"op_uuid":"d1","type":"delete","table":"t","id":"a"},"revision":8})";
  // A head line: its revision 9 is the largest in the first case. Its ids do not replace the list
  // in memory, since "z" stays at the front.
  const std::string head = R"({"applied_op_uuids":["x","y"],"revision":9})";
  struct Case {
    std::string text;
    std::vector<std::string> pending;
    std::uint64_t revision;
    bool whole;
  };
  // A duplicate line is kept once. A last line that is cut short or lacks its newline is dropped.
  // A line that is not JSON, an upsert with no record, or an unknown type is skipped, and each of
  // these makes the result false. Empty text is whole, and the revision stays 1.
  const Case cases[] = {
      {head + "\n" + u1 + "\n" + d1 + "\n", {"u1", "d1"}, 9, true},
      {u1 + "\n" + u1 + "\n", {"u1"}, 7, true},                     // written twice: kept once
      {u1 + "\n" + d1.substr(0, 30), {"u1"}, 7, false},            // the last append was cut short
      {u1 + "\n" + d1, {"u1"}, 7, false},                          // without its end of line, never answered
      {"n'importe quoi\n" + d1 + "\n", {"d1"}, 8, false},
      {R"({"mutation":{"op_uuid":"u2","type":"upsert","table":"t"}})" "\n", {}, 1, false},  // no record
      {R"({"mutation":{"op_uuid":"u3","type":"rename","table":"t","id":"a"}})" "\n", {}, 1, false},
      {"", {}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LanState state;
    state.applied_op_uuids = {"z"};
    // The revision is the largest read from the lines taken, or 1 when none is.
    EXPECT_EQ(load_journal_text(state, c.text), c.whole);
    std::vector<std::string> pending;
    for (const PendingChange& p : state.queue) pending.push_back(p.op_uuid);
    EXPECT_EQ(pending, c.pending);
    EXPECT_EQ(state.revision, c.revision);
    // Every queued operation's id is also remembered as applied, so a resend is answered as
    // idempotent.
    for (const std::string& op : c.pending) EXPECT_TRUE(std::find(state.applied_op_uuids.begin(), state.applied_op_uuids.end(), op) != state.applied_op_uuids.end());
    EXPECT_EQ(state.applied_op_uuids.front(), "z");
  }
}

// Five wrong PINs for one identifier from one address lock that identifier for 30 seconds.
TEST(LanThrottle, FailedSignInsAreSlowedDown) {
  LanState state = sample_state();
  const ApiContext from{k_t0, "10.0.0.7"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(api_login(state, post({{"identifiant", "awa"}, {"pin_hash_hex", "faux"}}), from).status, 401);
  }
  // Even the right PIN is refused while locked, before any hash is compared.
  const ApiReply locked = api_login(state, post({{"identifiant", "awa"}, {"pin_hash_hex", "p-c1"}}), from);
  // The locked reply is 429 with the remaining wait in its message, even for the right PIN.
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(body_of(locked), Json({{"ok", false}, {"erreur", "Trop de tentatives infructueuses. Réessayez dans 30 secondes."}}));
  // Other identifiers are not locked by it.
  EXPECT_EQ(api_login(state, post({{"identifiant", "ope"}, {"pin_hash_hex", "p-c2"}}), from).status, 200);
  // After the delay the right PIN works and clears the count; a further failure then starts afresh.
  const ApiContext later{k_t0 + 30'000, "10.0.0.7"};
  // At exactly k_t0 + 30000 the lock is over. The right PIN is accepted and clears the failure
  // count, so one more wrong PIN only gives 401 and does not lock again.
  EXPECT_EQ(api_login(state, post({{"identifiant", "awa"}, {"pin_hash_hex", "p-c1"}}), later).status, 200);
  EXPECT_EQ(api_login(state, post({{"identifiant", "awa"}, {"pin_hash_hex", "faux"}}), later).status, 401);
  EXPECT_EQ(api_login(state, post({{"identifiant", "awa"}, {"pin_hash_hex", "p-c1"}}), later).status, 200);
}

// After four failures, each further failure locks the identifier: 30 s, then doubling to 60, 120,
// 240 and 480 s. The next doubling, 960 s, is capped at 900 s.
TEST(LanThrottle, DelaysDoubleUpToFifteenMinutes) {
  Throttle throttle;
  std::uint64_t now = k_t0;
  const std::uint64_t expected[] = {30'000, 60'000, 120'000, 240'000, 480'000, 900'000, 900'000};
  // All from address "a"; the waits are then asked for address "b", so this lock follows the
  // identifier, not the address.
  for (int i = 0; i < 4; ++i) throttle.failure("a", "id", now);
  for (const std::uint64_t delay : expected) {
    SCOPED_TRACE(delay);
    throttle.failure("a", "id", now);
    // The full delay is reported at the moment of failure, and zero once exactly that delay has
    // passed.
    EXPECT_EQ(throttle.wait_ms("b", "id", now), delay);
    now += delay;
    EXPECT_EQ(throttle.wait_ms("b", "id", now), 0U);
  }
  EXPECT_EQ(throttle_message(900'000), "Trop de tentatives infructueuses. Réessayez dans 15 min.");
  // 61.5 s is shown as 1 min 2 s, so part seconds are rounded up.
  EXPECT_EQ(throttle_message(61'500), "Trop de tentatives infructueuses. Réessayez dans 1 min 2 s.");
}

// Twenty failed guesses from one address, alternating join codes and salt lookups, add up in one
// count. After that, join, salt and login are all refused from that address, even with valid
// input.
TEST(LanThrottle, GuessingFromOneAddress) {
  LanState state = sample_state();
  state.invitations = {{{"code", "111111"}, {"collaborateur_id", "c2"}, {"statut", "active"}}};
  const ApiContext from{k_t0, "10.0.0.8"};
  // Codes 200000 to 200019 and identifiers "x200001" and so on never match, so each one counts as
  // a failure.
  for (int i = 0; i < 20; ++i) {
    const std::string code = std::to_string(200000 + i);
    const ApiReply reply = i % 2 == 0 ? api_join(state, post({{"code", code}}), from)
                                      : api_salt(state, get("", "identifiant=x" + code), from);
    EXPECT_EQ(reply.status, 404) << i;
  }
  // The valid code 111111 is refused too, because the address itself is locked.
  EXPECT_EQ(api_join(state, post({{"code", "111111"}}), from).status, 429);
  EXPECT_EQ(api_salt(state, get("", "identifiant=awa"), from).status, 429);
  EXPECT_EQ(api_login(state, post({{"identifiant", "awa"}, {"pin_hash_hex", "p-c1"}}), from).status, 429);
  // Another address is unaffected; failures older than 15 minutes no longer count.
  EXPECT_EQ(api_join(state, post({{"code", "111111"}}), {k_t0, "10.0.0.9"}).status, 200);
  // 30 s later the same address is let through, so this address lock lasted 30 s.
  EXPECT_EQ(api_salt(state, get("", "identifiant=awa"), {k_t0 + 30'000, "10.0.0.8"}).status, 200);
}

// depth opening brackets followed by as many closing ones: empty arrays nested depth deep.
std::string deep(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A body nested deeper than the limit is read like an empty object, so the route answers as for
// missing fields and nothing changes. The mutate cases count levels: the body object, the record,
// and the nested arrays. 2 + 63 = 65 levels is refused, and 2 + 62 = 64 is accepted below.
TEST(LanHostile, DeepBodiesReadAsEmptyObjects) {
  struct Case {
    const char* name;
    const char* route;
    std::string body;
    int status;
    const char* erreur;
  };
  // In the second login case a valid identifiant and PIN sit beside the deep member, and it is
  // still refused as an unknown identifier.
  const Case cases[] = {
      {"login, bare", "login", deep(100'000), 401, "Identifiant introuvable sur l'appareil maître."},
      {"login, in an object", "login", R"({"identifiant":"awa","pin_hash_hex":"p-c1","x":)" + deep(100'000) + "}", 401,
       "Identifiant introuvable sur l'appareil maître."},
      {"join", "join", R"({"code":"111111","x":)" + deep(100'000) + "}", 404,
       "Code d'invitation introuvable sur l'appareil maître."},
      {"mutate, deep record", "mutate",
       R"({"type":"upsert","table":"t","op_uuid":"u1","record":{"id":"x","n":)" + deep(60'000) + "}}", 400,
       "Paramètres de mutation incomplets (table/op_uuid)."},
      {"mutate, 65 levels", "mutate",
       R"({"type":"upsert","table":"t","op_uuid":"u1","record":{"id":"x","n":)" + deep(63) + "}}", 400,
       "Paramètres de mutation incomplets (table/op_uuid)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanState state = sample_state();
    state.invitations = {{{"code", "111111"}, {"collaborateur_id", "c2"}, {"statut", "active"}}};
    const std::string token = sign_in(state, "awa", "p-c1");
    const std::uint64_t revision = state.revision;
    Request request = post(Json::object(), token);
    request.body = c.body;
    const std::string route = c.route;
    const ApiContext context{k_t0, "10.0.0.3"};
    // The route text picks which handler receives the same request.
    const ApiReply reply = route == "login"  ? api_login(state, request, context)
                           : route == "join" ? api_join(state, request, context)
                                             : api_mutate(state, request, context);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(body_of(reply), Json({{"ok", false}, {"erreur", c.erreur}}));
    // No refused body may raise the revision.
    EXPECT_EQ(state.revision, revision);
  }
  // 64 levels in all are still a change like any other.
  LanState state = sample_state();
  const std::string token = sign_in(state, "awa", "p-c1");
  Request request = post(Json::object(), token);
  request.body = R"({"type":"upsert","table":"t","op_uuid":"u1","record":{"id":"x","n":)" + deep(62) + "}}";
  // 64 levels in all is within the limit.
  EXPECT_EQ(api_mutate(state, request, {k_t0, ""}).status, 200);
}

// A snapshot nested 10000 levels deep is refused as a whole by update_snapshot, and none of its
// members are applied.
TEST(LanHostile, DeepSnapshotIsRefusedAndChangesNothing) {
  lan::WifiRuntime runtime;
  // With no state root, nothing is written to disk.
  runtime.lan_state->state_root.reset();
  const std::string text = R"({"app_nom":"X","tables":{"t":[{"id":"x","n":)" + deep(10'000) + "}]}}";
  const Result<std::string> refused = update_snapshot(runtime, text);
  ASSERT_FALSE(refused.ok());
  // The error text gives 64 as the deepest level allowed.
  EXPECT_EQ(refused.erreur(), "Snapshot JSON invalide : imbrication trop profonde (plus de 64 niveaux)");
  EXPECT_EQ(runtime.lan_state->revision, 1U);
  // Its app_nom "X" sits at the top level and was still not applied.
  EXPECT_EQ(runtime.lan_state->app_nom, "MAVEKO");
  EXPECT_TRUE(runtime.lan_state->tables.empty());
}

// Any version that would reach k_max or go past it is refused with 400 and leaves the stored
// version as it was. A base at k_max would need k_max + 1, while base k_max − 1 stores exactly
// k_max. A stored k_max with no base is refused for the same reason.
TEST(LanMutate, VersionsThatDoNotFitAreRefused) {
  constexpr std::uint64_t k_max = 9'007'199'254'740'991;
  struct Case {
    const char* name;
    Json stored_version;
    Json base_version;
    int status;
    std::uint64_t version;  // stored afterwards
  };
  const Case cases[] = {
      {"largest 64-bit base", 5, std::numeric_limits<std::uint64_t>::max(), 400, 5},
      {"base at the limit", 5, k_max, 400, 5},
      {"base just below the limit", 5, k_max - 1, 200, k_max},
      {"stored at the limit, no base", k_max, nullptr, 400, k_max},
      {"stored at the largest 64-bit value", std::numeric_limits<std::uint64_t>::max(), nullptr, 400,
       std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanState state = sample_state();
    apply_snapshot(state, {{"tables", {{"t", {{{"id", "r"}, {"version_enregistrement", c.stored_version}}}}}}});
    const std::string token = sign_in(state, "awa", "p-c1");
    Json body = {{"type", "upsert"}, {"table", "t"}, {"op_uuid", "u1"}, {"record", {{"id", "r"}}}};
    // Cases with a null base send no base_version member at all.
    if (!c.base_version.is_null()) body["base_version"] = c.base_version;
    const ApiReply reply = api_mutate(state, post(body, token), {k_t0, ""});
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.status == 400) {
      EXPECT_EQ(body_of(reply), Json({{"ok", false}, {"erreur", "Version d'enregistrement invalide."}}));
      EXPECT_TRUE(state.queue.empty());
    }
    EXPECT_EQ(uint_member(state.tables["t"].value[0], "version_enregistrement"), c.version);
    // A stale write is still a conflict afterwards.
    const Json stale = {
        {"type", "upsert"}, {"table", "t"}, {"op_uuid", "u2"}, {"record", {{"id", "r"}}}, {"base_version", 3}};
    // Whether the write was accepted or refused, base 3 stays below the stored version and
    // conflicts.
    EXPECT_EQ(api_mutate(state, post(stale, token), {k_t0, ""}).status, 409);
  }
}

// The state file is written only when a logout actually changes a session, and removing it after
// each write shows whether another write happened.
TEST_F(StateFileTest, LogoutWritesOnlyWhenASessionChanged) {
  LanState state = sample_state();
  state.state_root = root_;
  const std::string token = sign_in(state, "awa", "p-c1");
  const auto path = *state_file_path(state);
  ASSERT_TRUE(std::filesystem::exists(path));
  std::filesystem::remove(path);
  const std::string unknown(64, 'f');
  // An unknown token, no token, or a 10-character prefix of a real token each get 200 but change
  // no session.
  for (const std::string& t : {unknown, std::string(), token.substr(0, 10)}) {
    EXPECT_EQ(api_logout(state, post(Json::object(), t), {k_t0, ""}).status, 200);
    EXPECT_FALSE(std::filesystem::exists(path)) << t;
  }
  // A real logout marks the session revoquee and writes the file.
  EXPECT_EQ(api_logout(state, post(Json::object(), token), {k_t0, ""}).status, 200);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(Json::parse(std::ifstream(path))["sessions"][0]["revoquee"].get<bool>());
  std::filesystem::remove(path);
  // Already revoked: nothing changes, nothing is written.
  EXPECT_EQ(api_logout(state, post(Json::object(), token), {k_t0, ""}).status, 200);
  // Logging out an already revoked session changes nothing, so the file is not written again.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// When the file is written, revoked or expired sessions are pruned once the grace period after
// their end is over. A session revoked a moment ago is kept so its device can still be told why.
TEST_F(StateFileTest, DeadSessionsArePrunedWhenWriting) {
  LanState state = sample_state();
  state.state_root = root_;
  const std::uint64_t grace = k_dead_session_grace_ms;
  const std::string revoked_long_ago = sign_in(state, "awa", "p-c1", k_t0);
  (void)api_logout(state, post(Json::object(), revoked_long_ago), {k_t0, ""});
  // Forty idle sessions, all past the idle limit plus the grace period by `later`.
  for (int i = 0; i < 40; ++i) (void)sign_in(state, "ope", "p-c2", k_t0);  // left idle
  // One millisecond past the idle limit plus the grace period, counted from the sign-ins at k_t0.
  const std::uint64_t later = k_t0 + k_session_idle_ms + grace + 1;
  const std::string revoked_now = sign_in(state, "awa", "p-c1", later);
  (void)api_logout(state, post(Json::object(), revoked_now), {later, ""});
  const std::string live = sign_in(state, "lec", "p-c3", later);
  const Json file = Json::parse(std::ifstream(*state_file_path(state)));
  std::vector<std::string> tokens;
  for (const Json& s : file["sessions"]) tokens.push_back(s["token"]);
  // The session revoked a moment ago still tells its device why; the others are gone.
  EXPECT_EQ(tokens, (std::vector<std::string>{revoked_now, live}));
  // Pruning clears memory as well, not just the file.
  EXPECT_EQ(state.sessions.size(), 2U);
  EXPECT_EQ(body_of(api_snapshot(state, get(revoked_now), {later, ""}))["erreur"],
            "Session révoquée par le Propriétaire.");

  // A session past its 24 hours goes too, once the grace period is over.
  const std::uint64_t next_day = later + k_session_lifetime_ms + grace;
  // A request every 4 minutes keeps the live session from going idle until next_day, which is past
  // its lifetime plus the grace period.
  for (std::uint64_t t = later; t < next_day; t += 4 * k_minute) (void)api_snapshot(state, get(live), {t, ""});
  (void)sign_in(state, "ope", "p-c2", next_day);
  // The new sign-in's write drops both the live session and revoked_now, leaving only itself.
  EXPECT_EQ(Json::parse(std::ifstream(*state_file_path(state)))["sessions"].size(), 1U);
}

// When the file cannot be loaded whole, the revision and operation ids that sit before the damage
// are still recovered. A file revision below the one in memory is ignored along with its ids. Each
// failure is reported on stderr with its reason and the file's path.
TEST_F(StateFileTest, UnreadableFileKeepsItsRevisionAndSaysSo) {
  const auto folder = root_ / "MAVEKO" / "com.maveko.app";
  std::filesystem::create_directories(folder);
  std::string big = R"({"applied_op_uuids":["u1","u2"],"revision":777,"sessions":[)";
  const std::string session = Json({{"token", std::string(64, 'a')}, {"device_label", std::string(200, 'x')}}).dump();
  while (big.size() <= 17 * 1024 * 1024) big += session + ",";
  // The loop stops just past 17 MiB, so the file is too large to load as a whole.
  big += session + "]}";
  struct Case {
    const char* name;
    std::string content;
    std::uint64_t revision;
    std::deque<std::string> ops;
    const char* reason;
  };
  // For "revision lower than in memory", 3 is below 10, so the ids in memory are kept. For "nested
  // too deep", 90 is taken but no ids are found.
  const Case cases[] = {
      {"too big to load whole", big, 777, {"u1", "u2"}, "fichier trop volumineux"},
      {"cut short after its revision", R"({"applied_op_uuids":["a"],"revision":55,"sessions":[{"tok)", 55, {"a"},
       "contenu JSON illisible"},
      {"revision lower than in memory", R"({"revision":3,"sessions":[)", 10, {"kept"}, "contenu JSON illisible"},
      {"nested too deep", R"({"revision":90,"x":)" + deep(1000) + "}", 90, {"kept"}, "contenu JSON illisible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder / "wifi_state.json", std::ios::binary | std::ios::trunc) << c.content;
    LanState state;
    state.state_root = root_;
    state.revision = 10;
    state.applied_op_uuids = {"kept"};
    testing::internal::CaptureStderr();
    // Stderr is captured around the reload so the message can be checked.
    reload_state_file(state, k_t0);
    const std::string said = testing::internal::GetCapturedStderr();
    // The revision never goes down: 10 is kept against 3, and 777, 55 and 90 are taken.
    EXPECT_EQ(state.revision, std::max<std::uint64_t>(10, c.revision));
    EXPECT_EQ(state.applied_op_uuids, c.ops);
    EXPECT_TRUE(said.starts_with("Fichier d'état Wi-Fi illisible")) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    EXPECT_NE(said.find((folder / "wifi_state.json").string()), std::string::npos) << said;
  }
}

// At load, only files named ".wifi_state.json." with 16 hexadecimal characters and ".tmp" are
// removed as leftover temporary files. Names that differ in prefix, middle part or suffix are
// kept.
TEST_F(StateFileTest, LeftoverTemporaryFilesAreRemovedAtStart) {
  LanState state = sample_state();
  state.state_root = root_;
  (void)sign_in(state, "awa", "p-c1");
  const auto folder = state_file_path(state)->parent_path();
  // Both have exactly 16 lower-case hexadecimal characters between the dots.
  const std::vector<std::string> ours = {".wifi_state.json.0123456789abcdef.tmp",
                                         ".wifi_state.json.ffffffffffffffff.tmp"};
  // These miss the pattern in one part each: the middle text, the whole name, the ".tmp" suffix,
  // or the prefix.
  const std::vector<std::string> others = {".wifi_state.json.notes.tmp", "autre.tmp",
                                           ".wifi_state.json.0123456789abcdef", ".autre.json.0123456789abcdef.tmp"};
  for (const auto& names : {ours, others}) {
    for (const std::string& name : names) std::ofstream(folder / name) << "{}";
  }
  LanState restarted;
  restarted.state_root = root_;
  reload_state_file(restarted, k_t0);
  for (const std::string& name : ours) EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
  for (const std::string& name : others) EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
  EXPECT_EQ(restarted.sessions.size(), 1U);
  // Our own writes leave nothing behind either.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  // Besides the test's own files, the folder holds only the state file and the journal.
  EXPECT_EQ(files, 2U + others.size());  // the state file and the journal
}

// After k_address_failures failures from one address, each with a different identifier, the
// address locks. Each later lock doubles: 30 s, 60 s, 120 s, 240 s.
TEST(LanThrottle, AddressLocksDoubleWhenIdentifiersRotate) {
  Throttle throttle;
  std::uint64_t now = k_t0;
  int guess = 0;
  const std::uint64_t expected[] = {30'000, 60'000, 120'000, 240'000};
  for (const std::uint64_t delay : expected) {
    SCOPED_TRACE(delay);
    // Each guess uses a new identifier, so no single identifier reaches its own lock.
    for (std::size_t i = 0; i < Throttle::k_address_failures; ++i) {
      ASSERT_EQ(throttle.wait_ms("10.0.0.5", now), 0U);
      throttle.failure("10.0.0.5", "inconnu-" + std::to_string(guess++), now);
    }
    // The two-argument wait_ms checks the address lock alone.
    EXPECT_EQ(throttle.wait_ms("10.0.0.5", now), delay);
    now += delay;
  }
}

// Over three simulated hours, with an attempt every 100 ms whenever the throttle allows one, at
// most 3 × k_hourly_failures failures get through. This holds both for one address rotating
// identifiers and for 200 addresses sharing one identifier.
TEST(LanThrottle, AtMostAHundredFailedChecksPerHour) {
  struct Case {
    const char* name;
    bool rotate_identifiers;  // one address trying many identifiers, or many addresses trying one
  };
  for (const Case& c : {Case{"per address", true}, Case{"per account", false}}) {
    SCOPED_TRACE(c.name);
    Throttle throttle;
    const std::uint64_t start = k_t0;
    unsigned checks = 0;
    // Every 100 ms, an attempt whenever the throttle lets one through.
    for (std::uint64_t now = start; now < start + 3 * Throttle::k_hour_ms; now += 100) {
      // In the per-account case the address changes with each check, so only the identifier's
      // count can limit it.
      const std::string address = c.rotate_identifiers ? "10.0.0.5" : "10.1." + std::to_string(checks % 200);
      const std::string identifier = c.rotate_identifiers ? "id-" + std::to_string(checks) : "awa";
      // Locked attempts are skipped and not counted as checks.
      if (throttle.wait_ms(address, identifier, now) != 0) continue;
      throttle.failure(address, identifier, now);
      ++checks;
    }
    EXPECT_LE(checks, 3 * Throttle::k_hourly_failures);
    EXPECT_GT(checks, 0U);
  }
}

TEST(LanThrottle, PurgeKeepsEscalation) {
  Throttle throttle;
  std::uint64_t now = k_t0;
  // Three locks for "awa": the next one would last 4 minutes.
  for (int i = 0; i < 7; ++i) throttle.failure("10.0.0.1", "awa", now);
  // 900000 ms is past the third lock of 120 s, so the identifier is free again.
  now += 900'000;
  ASSERT_EQ(throttle.wait_ms("10.0.0.2", "awa", now), 0U);
  // A flood of made-up identifiers from many addresses fills the table past its purge point.
  for (int i = 0; i < 6'000; ++i) throttle.failure("10.2." + std::to_string(i % 4100), "x" + std::to_string(i), now);
  // A new failure after the purge brings the fourth lock. Its 240000 ms shows the escalation for
  // "awa" was kept through the purge.
  throttle.failure("10.0.0.3", "awa", now);
  // Asked from a fourth address, so this lock again follows the identifier.
  EXPECT_EQ(throttle.wait_ms("10.0.0.4", "awa", now), 240'000U);
  // Entries whose lock and window are long over are forgotten.
  now += 2 * Throttle::k_hour_ms;
  throttle.failure("10.0.0.9", "y", now);
  // After two hours every earlier lock and window is over, and the purge leaves the table with
  // fewer than ten entries.
  EXPECT_LT(throttle.size(), 10U);
}

}  // namespace
}  // namespace ovelune::lan
