/*
 * Answers the local-network API over one shared LanState: device info, salt look-up, invitation
 * join, sign-in, snapshot, record changes and sign-out. Each handler returns an ApiReply of a
 * status and JSON text; successes carry "ok": true, refusals "ok": false with an "erreur" text.
 * Sign-in paths ask the throttle for a wait before doing work and report failed attempts to it.
 * Changes save what they replace in a RecordBefore, apply themselves, raise the revision, then
 * queue with a put_back callback; sign-in does the same through write_state_file. Snapshots reuse
 * cached table and marker text.
 */
#include "lan/api.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>

#include "core/json_reader.hpp"
#include "core/text.hpp"
#include "platform/net.hpp"

namespace ovelune::lan {
namespace {

// Compact output; the replace handler swaps invalid UTF-8 for a replacement character instead of
// throwing, so a bad stored string still yields a reply.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Any "ok" member already in the body is overwritten with true.
ApiReply ok(Json body) {
  body["ok"] = true;
  return {200, dump(body)};
}

ApiReply refuse(int status, std::string_view message) {
  return {status, dump({{"ok", false}, {"erreur", message}})};
}

/// A POST body that is not a JSON object, or nests deeper than any real request, reads as an empty object.
/// The parsed value is returned as is, never copied.
Json body_object(const Request& request) {
  Json body = core::read_json_or_discarded(request.body);
  if (!body.is_object()) return Json::object();
  return body;
}

// True only for a present boolean true: a string "true" or the number 1 both read false.
bool bool_member(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool has_password(const Json& account) { return !text_member(account, "mot_de_passe_hash_hex").empty(); }

// The caller passes an already lowered identifier; stored ones are lowered before comparing, so
// the match ignores ASCII case. The first matching account wins.
Json* find_account_by_identifier(LanState& state, std::string_view lowered) {
  for (Json& account : state.comptes) {
    if (account.is_object() && text::ascii_lower(text_member(account, "identifiant")) == lowered) return &account;
  }
  return nullptr;
}

/// Equal hashes: non-empty, same length, same bytes, compared in constant time.
bool same_hash(std::string_view sent, std::string_view stored) {
  // An empty sent hash never matches, even against an empty stored one.
  return !sent.empty() && text::constant_time_equal(sent, stored);
}

/// The first 80 code points of a text.
std::string first_code_points(const std::string& value, std::size_t count) {
  // i counts bytes and n counts code points. A zero length advances one byte so the loop always
  // moves on. For "é!" with count 1, i becomes 2 and only "é" is kept.
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < value.size(); ++n) {
    const std::size_t length = text::utf8_sequence_length(value, i);
    i += length == 0 ? 1 : length;
  }
  return value.substr(0, i);
}

// Missing or empty roles fall back: sign-in replies use "operateur", changes use "lecteur".
std::string role_or(const Json& account, std::string_view fallback) {
  std::string role = text_member(account, "role");
  return role.empty() ? std::string(fallback) : role;
}

constexpr std::string_view k_invalid_version = "Version d'enregistrement invalide.";

ApiReply throttled(std::uint64_t wait_ms) { return refuse(429, throttle_message(wait_ms)); }

/// The marker names this record; compared in place, since every change looks at every marker.
bool marks(const Json& marker, std::string_view table, std::string_view id) {
  // Markers that are not objects, or whose table or id is not a string, never match.
  if (!marker.is_object()) return false;
  const auto t = marker.find("table");
  const auto i = marker.find("id");
  return t != marker.end() && i != marker.end() && t->is_string() && i->is_string() &&
         t->get_ref<const std::string&>() == table && i->get_ref<const std::string&>() == id;
}

void remove_tombstones(LanState& state, std::string_view table, std::string_view id) {
  Json kept = Json::array();
  for (Json& marker : state.tombstones) {
    if (!marks(marker, table, id)) kept.push_back(std::move(marker));
  }
  // Every marker was moved into `kept`: it replaces the list even when none was removed.
  const bool removed = kept.size() != state.tombstones.size();
  state.tombstones = std::move(kept);
  // The change hook fires only when at least one marker was dropped.
  if (removed) state.tombstones_changed();
}

/// What a change replaced, for one record identifier: putting it back takes the change back.
struct RecordBefore {
  std::string table;
  std::string id;
  // Taken out of the applied list when the change is undone.
  std::string op_uuid;
  bool upsert = false;      // replaced the first record with this id, or appended one; else removed them all
  // True only when an upsert met no table of this name, so undoing erases the table.
  bool table_created = false;
  std::optional<Json> table_value;                    // the whole table, when it was not a list
  std::vector<std::pair<std::size_t, Json>> records;  // the records it replaced or removed, and their places
  std::vector<Json> markers;                          // the deletion markers of this id
  std::vector<std::string> trimmed_ops;               // identifiers that the change pushed out, oldest first
};

// Copies what put_back will need before the change alters the state: the table's prior form, the
// affected records and their positions, and this id's deletion markers. It must be called before
// the change is applied.
RecordBefore record_before(const LanState& state, const std::string& table_name, const std::string& id,
                           const std::string& op_uuid, bool upsert) {
  RecordBefore before;
  before.table = table_name;
  before.id = id;
  before.op_uuid = op_uuid;
  before.upsert = upsert;
  const auto it = state.tables.find(table_name);
  if (it == state.tables.end()) {
    // A delete on a missing table changes no records, so there is nothing to restore.
    before.table_created = upsert;  // a delete makes no table
  } else if (!it->second.value.is_array()) {
    // A table that is not a list is copied whole, since an upsert replaces it with a list.
    before.table_value = it->second.value;
  } else if (upsert) {
    // Only the first record with this id changes: the index finds it without a scan.
    if (const auto found = it->second.find(id)) before.records.emplace_back(*found, it->second.value[*found]);
  } else {
    const Json& list = it->second.value;
    // Every record with the id, in ascending positions. Reinserting in that order restores them:
    // [a,x,b,x] minus both x gives [a,b]; x at 1 gives [a,x,b], x at 3 gives [a,x,b,x].
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (has_text_id(list[i], id)) before.records.emplace_back(i, list[i]);
    }
  }
  for (const Json& marker : state.tombstones) {
    if (marks(marker, table_name, id)) before.markers.push_back(marker);
  }
  return before;
}

// Taken back latest first, so that the state is as the change found it, but for a snapshot applied
// meanwhile: the tables are then rebuilt by the next one, which is applied in full.
void put_back(LanState& state, const RecordBefore& before) {
  // The branches mirror record_before: erase a created table, restore a non-list one, or undo the
  // record changes in a list.
  if (before.table_created) {
    state.tables.erase(before.table);
  } else if (before.table_value) {
    Table& table = state.tables[before.table];
    table.value = *before.table_value;
    table.touch();
  } else if (const auto it = state.tables.find(before.table); it != state.tables.end()) {
    Table& table = it->second;
    if (!table.value.is_array()) table.value = Json::array();
    if (before.upsert) {
      const auto at = table.find(before.id);
      // An upsert that replaced a record puts the old one back; one that appended has its record
      // with this id erased.
      if (at && !before.records.empty()) {
        table.value[*at] = before.records.front().second;
      } else if (at) {
        table.value.erase(table.value.begin() + static_cast<std::ptrdiff_t>(*at));
      }
    } else {
      remove_records(table, before.id);
      for (const auto& [place, record] : before.records) {
        // Places past the current end are clamped, so a shorter list still takes every record, at
        // its end.
        const std::size_t at = std::min(place, table.value.size());
        table.value.insert(table.value.begin() + static_cast<std::ptrdiff_t>(at), record);
      }
    }
    table.touch();
  }
  state.tables_changed();
  // This id's current markers are dropped and the saved ones are appended in their place.
  Json kept = Json::array();
  for (Json& marker : state.tombstones) {
    if (!marks(marker, before.table, before.id)) kept.push_back(std::move(marker));
  }
  for (const Json& marker : before.markers) kept.push_back(marker);
  state.tombstones = std::move(kept);
  state.tombstones_changed();
  auto& ops = state.applied_op_uuids;
  // Searched from the back, where the change's identifier was pushed; std::next(it).base() is the
  // forward iterator to that same element.
  for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
    if (*it == before.op_uuid) {
      ops.erase(std::next(it).base());
      break;
    }
  }
  // Pushed to the front in reverse so the oldest-first order returns: trimmed [a,b] gives b first,
  // then a in front of it.
  for (auto it = before.trimmed_ops.rbegin(); it != before.trimmed_ops.rend(); ++it) ops.push_front(*it);
}

/// Records the identifier; those pushed out by the trim are kept in `before` to be put back.
void record_applied(LanState& state, const std::string& op_uuid, bool trim, RecordBefore& before) {
  state.applied_op_uuids.push_back(op_uuid);
  // Deletes pass trim=false, so the list can exceed k_max_applied_ops until the next upsert trims
  // it.
  while (trim && state.applied_op_uuids.size() > k_max_applied_ops) {
    before.trimmed_ops.push_back(std::move(state.applied_op_uuids.front()));
    state.applied_op_uuids.pop_front();
  }
}

bool already_applied(const LanState& state, const std::string& op_uuid) {
  // A pending change may have left the last thousand identifiers.
  if (state.pending_ops.contains(op_uuid)) return true;
  // A linear scan over the kept identifiers.
  for (const std::string& op : state.applied_op_uuids) {
    if (op == op_uuid) return true;
  }
  return false;
}

ApiReply not_recorded(const LanState& state, std::string_view subject) {
  // 503 tells the client the change or sign-in was not kept, with the storage failure described.
  return refuse(503, storage_failure_message(state.durability.failure, subject));
}

}  // namespace

std::string new_session_token() {
  // 32 random bytes become 64 lowercase hex characters, high nibble first.
  std::array<std::byte, 32> bytes{};
  if (!platform::fill_random(bytes)) {
    // Without a random source no session can be safe: refuse rather than weaken the token.
    throw std::runtime_error("source aléatoire du système indisponible");
  }
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string token;
  token.reserve(64);
  for (std::byte b : bytes) {
    const auto v = std::to_integer<unsigned>(b);
    token += k_hex[v >> 4U];
    token += k_hex[v & 15U];
  }
  return token;
}

// Returns the first "identifiant" value from a query string, with "+" turned to space before
// percent-decoding (so "%2B" stays a plus), then trimmed and lowered.
// "x=1&identifiant=Jean+Dupont" gives "jean dupont"; a key without "=" gives an empty value, and
// no such key gives an empty string.
std::string query_identifier(std::string_view query) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // With no "&" left, the rest of the query is consumed and the loop ends after this pair.
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) != "identifiant") continue;
    std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    for (char& c : value) {
      if (c == '+') c = ' ';
    }
    return text::ascii_lower(text::trim(text::percent_decode_lossy(value)));
  }
  return {};
}

std::string_view structure_name(const LanState& state) {
  const auto name = state.structure.find("nomOrganisme");
  // The view points into state.structure, so it stays valid only while that member is unchanged.
  if (name != state.structure.end() && name->is_string()) return name->get_ref<const std::string&>();
  return "Mon Entreprise";
}

// Needs neither a session nor the throttle.
ApiReply api_info(const LanState& state) {
  const std::string_view structure_nom = structure_name(state);
  return {200, dump({{"mode_principal", true},
                     {"app_nom", state.app_nom},
                     {"app_version", state.app_version},
                     {"structure_nom", structure_nom},
                     {"revision", state.revision}})};
}

ApiReply api_salt(LanState& state, const Request& request, const ApiContext& context) {
  // Any non-zero wait refuses with 429 before the query is read.
  if (const auto wait = state.throttle.wait_ms(context.peer_address, context.now_ms)) return throttled(wait);
  const std::string identifiant = query_identifier(request.query);
  const Json* account = find_account_by_identifier(state, identifiant);
  if (account == nullptr) {
    // Unknown and revoked identifiers count as failures for the address alone (empty identifier
    // argument), which slows probing for names.
    state.throttle.failure(context.peer_address, {}, context.now_ms);
    return refuse(404, "Identifiant collaborateur introuvable sur l'appareil maître.");
  }
  if (!is_active_account(*account)) {
    state.throttle.failure(context.peer_address, {}, context.now_ms);
    return refuse(403, "Ce compte a été révoqué par le Propriétaire.");
  }
  // The salt, whether a password is stored, and the first-access flag.
  return ok({{"sel_hex", text_member(*account, "sel_hex")},
             {"a_mot_de_passe", has_password(*account)},
             {"premier_acces", bool_member(*account, "premier_acces")}});
}

ApiReply api_join(LanState& state, const Request& request, const ApiContext& context) {
  if (const auto wait = state.throttle.wait_ms(context.peer_address, context.now_ms)) return throttled(wait);
  auto fail = [&](int status, std::string_view message) {
    state.throttle.failure(context.peer_address, {}, context.now_ms);
    return refuse(status, message);
  };
  const Json body = body_object(request);
  const std::string code(text::trim(text_member(body, "code")));
  Json* invitation = nullptr;
  // An empty code must not match an invitation that lacks one.
  if (!code.empty()) {
    for (Json& candidate : state.invitations) {
      if (candidate.is_object() && text_member(candidate, "code") == code) {
        invitation = &candidate;
        break;
      }
    }
  }
  if (invitation == nullptr) return fail(404, "Code d'invitation introuvable sur l'appareil maître.");
  const std::string statut = text_member(*invitation, "statut");
  if (statut == "consommee") return fail(400, "Cette invitation a déjà été utilisée.");
  if (statut == "annulee") return fail(400, "Cette invitation a été annulée.");
  const auto expires = uint_member(*invitation, "expire_le_ms");
  // A missing or zero expiry never expires. An expired invitation is marked "expiree" and flagged
  // as changed even though the request is refused.
  if (expires && *expires != 0 && *expires < context.now_ms) {
    (*invitation)["statut"] = "expiree";
    state.invitations_changed = true;
    return fail(400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
  }
  const std::string collaborateur_id = text_member(*invitation, "collaborateur_id");
  const std::string identifiant = text::ascii_lower(text_member(*invitation, "identifiant"));
  const Json* account = nullptr;
  for (const Json& candidate : state.comptes) {
    if (!candidate.is_object()) continue;
    // Matches by collaborator id or by lowered identifier, each only when the invitation's value
    // is non-empty.
    if ((!collaborateur_id.empty() && text_member(candidate, "id") == collaborateur_id) ||
        (!identifiant.empty() && text::ascii_lower(text_member(candidate, "identifiant")) == identifiant)) {
      account = &candidate;
      break;
    }
  }
  if (account == nullptr) return fail(404, "Compte collaborateur associé introuvable.");
  if (!is_active_account(*account)) return fail(403, "Ce compte collaborateur a été révoqué.");
  (*invitation)["statut"] = "reservee";
  state.invitations_changed = true;
  return ok({{"identifiant", text_member(*account, "identifiant")},
             {"nom_complet", text_member(*account, "nom_complet")},
             {"role", role_or(*account, "operateur")},
             {"premier_acces", bool_member(*account, "premier_acces")},
             {"a_mot_de_passe", has_password(*account)},
             {"sel_hex", text_member(*account, "sel_hex")}});
}

ApiReply api_login(LanState& state, const Request& request, const ApiContext& context) {
  // A locked address costs nothing more than this look-up: its body is not even parsed.
  if (const auto wait = state.throttle.wait_ms(context.peer_address, context.now_ms)) return throttled(wait);
  const Json body = body_object(request);
  const std::string identifiant = text::ascii_lower(text::trim(text_member(body, "identifiant")));
  // Checked before any hash is compared, so that a locked identifier reveals nothing.
  if (const auto wait = state.throttle.wait_ms(context.peer_address, identifiant, context.now_ms)) {
    return throttled(wait);
  }
  auto fail = [&](int status, std::string_view message) {
    state.throttle.failure(context.peer_address, identifiant, context.now_ms);
    return refuse(status, message);
  };
  const std::string code_invite(text::trim(text_member(body, "code_invite")));
  const auto label = body.find("device_label");
  // The label is cut to 80 code points; a missing or non-string label gets the default.
  const std::string device_label = label != body.end() && label->is_string()
                                       ? first_code_points(label->get<std::string>(), 80)
                                       : std::string("Appareil collaborateur");

  Json* account = find_account_by_identifier(state, identifiant);
  if (account == nullptr) return fail(401, "Identifiant introuvable sur l'appareil maître.");
  if (!is_active_account(*account)) return fail(403, "Ce compte collaborateur a été révoqué par le Propriétaire.");
  // The PIN hash is always checked; the password hash only when the account stores one.
  if (!same_hash(text_member(body, "pin_hash_hex"), text_member(*account, "pin_hash_hex"))) {
    return fail(401, "Code PIN incorrect.");
  }
  const std::string stored_password = text_member(*account, "mot_de_passe_hash_hex");
  if (!stored_password.empty() && !same_hash(text_member(body, "mot_de_passe_hash_hex"), stored_password)) {
    return fail(401, "Mot de passe incorrect.");
  }
  // Reported as soon as credentials match, before first-access data are checked.
  state.throttle.success(identifiant);
  // Taken back whole if the sign-in cannot be made durable: the phone signs in again as before.
  std::optional<Json> account_before;
  // Copies are taken only of what this sign-in will rewrite: the account on first access, the
  // invitations when a code was sent.
  if (bool_member(*account, "premier_acces")) account_before = *account;
  std::optional<Json> invitations_before;
  if (!code_invite.empty()) invitations_before = state.invitations;
  const bool comptes_changed_before = state.comptes_changed;
  const bool invitations_changed_before = state.invitations_changed;
  if (bool_member(*account, "premier_acces")) {
    const std::string sel = text_member(body, "nouveau_sel_hex");
    const std::string pin = text_member(body, "nouveau_pin_hash_hex");
    const std::string mdp = text_member(body, "nouveau_mdp_hash_hex");
    // This refusal changes nothing and is not reported to the throttle.
    if (sel.empty() || pin.empty() || mdp.empty()) {
      return refuse(400,
                    "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et "
                    "votre nouveau PIN à 6 chiffres.");
    }
    (*account)["sel_hex"] = sel;
    (*account)["pin_hash_hex"] = pin;
    (*account)["mot_de_passe_hash_hex"] = mdp;
    (*account)["premier_acces"] = false;
    state.comptes_changed = true;
  }
  if (!code_invite.empty()) {
    bool consumed = false;
    // Every invitation carrying the code is consumed, not only the first.
    for (Json& invitation : state.invitations) {
      if (invitation.is_object() && text_member(invitation, "code") == code_invite) {
        invitation["statut"] = "consommee";
        consumed = true;
      }
    }
    if (consumed) state.invitations_changed = true;
  }

  Session session;
  session.token = new_session_token();
  session.compte_id = text_member(*account, "id");
  session.identifiant = text_member(*account, "identifiant");
  session.nom_complet = text_member(*account, "nom_complet");
  session.role = role_or(*account, "operateur");
  session.device_label = device_label;
  session.cree_le_ms = context.now_ms;
  session.derniere_activite_ms = context.now_ms;
  session.expire_le_ms = context.now_ms + k_session_lifetime_ms;
  // Kept apart because the session is moved into the list next.
  const std::string token = session.token;
  state.sessions.push_back(std::move(session));
  // If the state cannot be made durable, the callback removes the new session by token and
  // restores the copied account, invitations and both change flags. It captures copies, not
  // references.
  const bool written = write_state_file(
      state, context.now_ms,
      [token, account_before, invitations_before, comptes_changed_before, invitations_changed_before](LanState& s) {
        std::erase_if(s.sessions, [&](const Session& made) { return made.token == token; });
        if (account_before) {
          const std::string id = text_member(*account_before, "id");
          for (Json& candidate : s.comptes) {
            if (candidate.is_object() && text_member(candidate, "id") == id) {
              candidate = *account_before;
              break;
            }
          }
        }
        if (invitations_before) s.invitations = *invitations_before;
        s.comptes_changed = comptes_changed_before;
        s.invitations_changed = invitations_changed_before;
      });
  if (!written) return not_recorded(state, "connexion");
  return ok({{"token", token},
             {"compte", public_account(*account)},
             {"structure", state.structure},
             {"revision", state.revision}});
}

ApiReply api_snapshot(LanState& state, const Request& request, const ApiContext& context) {
  const SessionCheck check = validate_session(state, request.bearer_token, context.now_ms);
  // Any status other than 200 is a refused session and is passed on with its text.
  if (check.status != 200) return refuse(check.status, check.erreur);
  // The tables object is built by hand from each name as a JSON string and each table's own
  // serialised text, then cached.
  if (!state.tables_text) {
    std::string text = "{";
    bool first = true;
    for (const auto& [name, table] : state.tables) {
      if (!first) text += ',';
      first = false;
      text += dump(Json(name));
      text += ':';
      text += table.serialised();
    }
    text += '}';
    state.tables_text = std::move(text);
  }
  if (!state.tombstones_text) state.tombstones_text = dump(state.tombstones);
  // Only the small members are serialised per request; tables and markers come from their caches.
  std::string body = R"({"ok":true,"revision":)" + std::to_string(state.revision) +
                     R"(,"structure":)" + dump(state.structure) + R"(,"compte":)" +
                     dump(public_account(check.account)) + R"(,"tables":)";
  body += *state.tables_text;
  body += R"(,"tombstones":)";
  body += *state.tombstones_text;
  body += '}';
  return {200, std::move(body)};
}

ApiReply api_mutate(LanState& state, const Request& request, const ApiContext& context) {
  const SessionCheck check = validate_session(state, request.bearer_token, context.now_ms);
  if (check.status != 200) return refuse(check.status, check.erreur);
  Json body = body_object(request);
  // An account without a role is treated as read-only.
  const std::string role = role_or(check.account, "lecteur");
  std::string user = text_member(check.account, "identifiant");
  if (user.empty()) user = "collab";
  const std::string type = text_member(body, "type");
  const std::string table_name = text_member(body, "table");
  const std::string op_uuid = text_member(body, "op_uuid");

  if (role == "lecteur") return refuse(403, "Rôle Lecteur : accès strictement en lecture seule.");
  if (role == "operateur" && type == "delete") {
    return refuse(403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  }
  if (table_name.empty() || op_uuid.empty()) return refuse(400, "Paramètres de mutation incomplets (table/op_uuid).");
  // A repeated op_uuid answers 200 with "idempotent" and the current revision, changing nothing.
  if (already_applied(state, op_uuid)) {
    return {200, dump({{"ok", true}, {"idempotent", true}, {"revision", state.revision}})};
  }
  const std::uint64_t now_ms = context.now_ms;
  // One timestamp serves as deletion time, creation time and modification time for this change.
  const std::string now_text = iso_utc(now_ms);

  if (type == "delete") {
    const std::string id = text_member(body, "id");
    if (id.empty()) return refuse(400, "Identifiant à supprimer manquant.");
    // Taken before any change, so put_back can restore the records, markers and applied list.
    RecordBefore before = record_before(state, table_name, id, op_uuid, /*upsert=*/false);
    // Only a list table loses records; a missing or non-list table still gets the deletion marker.
    if (const auto it = state.tables.find(table_name); it != state.tables.end() && it->second.value.is_array()) {
      remove_records(it->second, id);
      state.tables_changed();
    }
    // Older markers for this id give way to a single new one with the current time and user.
    remove_tombstones(state, table_name, id);
    state.tombstones.push_back({{"table", table_name}, {"id", id}, {"deleted_at", now_text}, {"deleted_by", user}});
    state.tombstones_changed();
    record_applied(state, op_uuid, /*trim=*/false, before);
    state.revision += 1;
    // The revision is already raised; if the change cannot be queued, put_back undoes it and the
    // reply is 503.
    if (!queue_change(state,
                      {{"op_uuid", op_uuid}, {"type", "delete"}, {"table", table_name}, {"id", id}, {"utilisateur", user}},
                      [before = std::move(before)](LanState& s) { put_back(s, before); })) {
      return not_recorded(state, "modification");
    }
    return ok({{"revision", state.revision}});
  }
  if (type != "upsert") return refuse(400, "Type de mutation inconnu.");

  const auto record_it = body.find("record");
  if (record_it == body.end() || !record_it->is_object()) return refuse(400, "Enregistrement manquant.");
  Json record = std::move(*record_it);
  const std::string id = text_member(record, "id");
  if (id.empty()) return refuse(400, "Identifiant d'enregistrement manquant.");
  const auto base_version = uint_member(body, "base_version");
  // A version the web client cannot hold exactly would also wrap the stored one past 2^64.
  if (base_version && *base_version >= k_max_record_version) return refuse(400, k_invalid_version);
  const bool forced = bool_member(body, "force");

  RecordBefore before = record_before(state, table_name, id, op_uuid, /*upsert=*/true);
  // operator[] creates an absent table; record_before marked that case so the undo erases it.
  Table& table = state.tables[table_name];
  // What a write does to a table that is not a list is left open: it becomes a list of this record.
  if (!table.value.is_array()) {
    table.value = Json::array();
    table.touch();
  }
  std::uint64_t version = 1;
  std::string created = now_text;
  const auto found = table.find(id);
  if (found) {
    const Json& stored = table.value[*found];
    // A stored record without a version counts as version 1.
    const std::uint64_t current = uint_member(stored, "version_enregistrement").value_or(1);
    // Stored 4: base 3 conflicts with 409 and the stored record; base 4 gives 5; forced base 2
    // gives max(4,2)+1 = 5; no base gives 5. A new record gets 1.
    if (base_version && !forced && *base_version < current) {
      return {409, dump({{"ok", false},
                         {"conflit", true},
                         {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                         {"current", stored},
                         {"revision", state.revision}})};
    }
    version = std::max(current, base_version.value_or(0));
    // Checked before adding 1, so the stored version never exceeds k_max_record_version.
    if (version >= k_max_record_version) return refuse(400, k_invalid_version);
    version += 1;
    const auto stored_created = stored.find("cree_le");
    if (stored_created != stored.end() && stored_created->is_string()) created = stored_created->get<std::string>();
  }
  // These fields are set by the server and overwrite any the client sent.
  record["version_enregistrement"] = version;
  record["op_uuid"] = op_uuid;
  record["cree_le"] = created;
  record["modifie_le"] = now_text;
  record["est_formation"] = false;
  if (found) {
    table.value[*found] = record;
  } else {
    table.value.push_back(record);
    // When the table keeps an index, it learns the appended record's position.
    if (table.index) table.index->emplace(id, table.value.size() - 1);
  }
  // Drops the table's cached text so the next snapshot re-serialises it.
  table.text.reset();
  state.tables_changed();
  remove_tombstones(state, table_name, id);
  // Upserts trim the applied list; the identifiers pushed out go into before so an undo can
  // restore them.
  record_applied(state, op_uuid, /*trim=*/true, before);
  state.revision += 1;
  if (!queue_change(
          state,
          {{"op_uuid", op_uuid}, {"type", "upsert"}, {"table", table_name}, {"record", record}, {"utilisateur", user}},
          [before = std::move(before)](LanState& s) { put_back(s, before); })) {
    return not_recorded(state, "modification");
  }
  // The record as stored, with the server-set fields.
  return ok({{"record", std::move(record)}, {"revision", state.revision}});
}

ApiReply api_logout(LanState& state, const Request& request, const ApiContext& context) {
  // Unknown or already revoked tokens change nothing, so they cost no durable write.
  if (revoke_token(state, request.bearer_token)) write_state_file(state, context.now_ms);
  return ok(Json::object());
}

}  // namespace ovelune::lan
