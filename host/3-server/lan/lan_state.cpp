#include "lan/lan_state.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <type_traits>
#include <utility>

#include "core/json_reader.hpp"
#include "core/text.hpp"
#include "core/file_names.hpp"
#include "platform/files.hpp"

namespace ovelune::lan {
namespace {

constexpr std::size_t k_max_state_file_bytes = 16 * 1024 * 1024;

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::uint64_t idle_ms(const Session& session, std::uint64_t now_ms) {
  if (!session.derniere_activite_ms) return now_ms;
  return *session.derniere_activite_ms > now_ms ? 0 : now_ms - *session.derniere_activite_ms;
}

const Json* find_account_by_id(const Json& comptes, std::string_view id) {
  if (!comptes.is_array()) return nullptr;
  for (const Json& account : comptes) {
    if (account.is_object() && text_member(account, "id") == id) return &account;
  }
  return nullptr;
}

void reapply(std::map<std::string, Table>& tables, const Json& mutation) {
  Table& table = tables[text_member(mutation, "table")];
  if (!table.value.is_array()) return;
  table.touch();
  if (text_member(mutation, "type") == "upsert") {
    const Json& record = mutation.at("record");
    if (const auto at = table.find(text_member(record, "id"))) {
      table.value[*at] = record;
    } else {
      table.value.push_back(record);
    }
    table.touch();
  } else {
    remove_records(table, text_member(mutation, "id"));
  }
}

}  // namespace

bool has_text_id(const Json& record, std::string_view id) {
  if (!record.is_object()) return false;
  const auto it = record.find("id");
  return it != record.end() && it->is_string() && it->get_ref<const std::string&>() == id;
}

void remove_records(Table& table, const std::string& id) {
  Json kept = Json::array();
  for (Json& stored : table.value) {
    if (!has_text_id(stored, id)) kept.push_back(std::move(stored));
  }
  table.value = std::move(kept);
  table.touch();
}

std::string text_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::optional<std::uint64_t> uint_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

bool is_active_account(const Json& account) {
  if (!account.is_object()) return false;
  const auto it = account.find("actif");
  return it != account.end() && it->is_boolean() && it->get<bool>();
}

Json public_account(const Json& account) {
  Json copy = account;
  if (copy.is_object()) {
    copy.erase("sel_hex");
    copy.erase("pin_hash_hex");
    copy.erase("mot_de_passe_hash_hex");
  }
  return copy;
}

std::string iso_utc(std::uint64_t ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> instant{milliseconds(ms)};
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{instant - day};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  std::string text = out;
  std::snprintf(out, sizeof out, "T%02ld:%02ld:%02ld.%03ldZ", static_cast<long>(time.hours().count()),
                static_cast<long>(time.minutes().count()), static_cast<long>(time.seconds().count()),
                static_cast<long>(time.subseconds().count()));
  return text + out;
}

Json session_to_json(const Session& s) {
  Json out = {{"token", s.token},
              {"compte_id", s.compte_id},
              {"identifiant", s.identifiant},
              {"nom_complet", s.nom_complet},
              {"role", s.role},
              {"device_label", s.device_label},
              {"cree_le_ms", s.cree_le_ms},
              {"revoquee", s.revoquee}};
  if (s.derniere_activite_ms) out["derniere_activite_ms"] = *s.derniere_activite_ms;
  if (s.expire_le_ms) out["expire_le_ms"] = *s.expire_le_ms;
  return out;
}

Session session_from_json(const Json& value) {
  Session s;
  s.token = text_member(value, "token");
  s.compte_id = text_member(value, "compte_id");
  s.identifiant = text_member(value, "identifiant");
  s.nom_complet = text_member(value, "nom_complet");
  s.role = text_member(value, "role");
  s.device_label = text_member(value, "device_label");
  s.cree_le_ms = uint_member(value, "cree_le_ms").value_or(0);
  s.derniere_activite_ms = uint_member(value, "derniere_activite_ms");
  s.expire_le_ms = uint_member(value, "expire_le_ms");
  const auto revoked = value.find("revoquee");
  s.revoquee = revoked != value.end() && revoked->is_boolean() && revoked->get<bool>();
  return s;
}

std::optional<std::size_t> Table::find(const std::string& id) const {
  if (!value.is_array()) return std::nullopt;
  if (!index) {
    index.emplace();
    for (std::size_t i = 0; i < value.size(); ++i) {
      const Json& record = value[i];
      if (record.is_object()) {
        const auto it = record.find("id");
        if (it != record.end() && it->is_string()) index->try_emplace(it->get<std::string>(), i);
      }
    }
  }
  const auto it = index->find(id);
  if (it == index->end()) return std::nullopt;
  return it->second;
}

const std::string& Table::serialised() const {
  if (!text) text = dump(value);
  return *text;
}

bool is_active_session(const Session& session, std::uint64_t now_ms) {
  return !session.revoquee && session.expire_le_ms && *session.expire_le_ms > now_ms &&
         idle_ms(session, now_ms) <= k_session_idle_ms;
}

namespace {

Json active_sessions(const LanState& state, std::uint64_t now_ms) {
  Json out = Json::array();
  for (const Session& s : state.sessions) {
    if (is_active_session(s, now_ms)) out.push_back(session_to_json(s));
  }
  return out;
}

}  // namespace

Json status_json(const LanState& state, bool active, std::uint64_t now_ms) {
  return {{"actif", active},
          {"ip", state.ip},
          {"port", state.port},
          {"url_base", active ? "http://" + state.ip + ":" + std::to_string(state.port) : std::string()},
          {"sessions", active_sessions(state, now_ms)},
          {"revision", state.revision},
          {"erreur_stockage", state.durability.error},
          {"mutations_en_attente", pending_count(state)}};
}

namespace {

/// Shared by the copying and the consuming forms: `Snapshot` is `const Json` or `Json`, and only the
/// latter gives its tables and markers away instead of copying them.
template <class Snapshot>
void apply_snapshot_members(LanState& state, Snapshot& snapshot) {
  const auto take = [](auto& value) -> Json {
    if constexpr (std::is_const_v<Snapshot>) {
      return value;
    } else {
      return std::move(value);
    }
  };
  if (snapshot.is_object()) {
    for (auto [key, target] : {std::pair{"app_nom", &state.app_nom}, std::pair{"app_version", &state.app_version},
                               std::pair{"identifiant_paquet", &state.identifiant_paquet}}) {
      const auto it = snapshot.find(key);
      if (it != snapshot.end() && it->is_string()) *target = it->template get<std::string>();
    }
    if (const auto it = snapshot.find("structure"); it != snapshot.end() && it->is_object()) state.structure = *it;

    if (const auto it = snapshot.find("comptes"); it != snapshot.end() && it->is_array() && !state.comptes_changed) {
      state.comptes = *it;
      for (Session& session : state.sessions) {
        const Json* account = find_account_by_id(state.comptes, session.compte_id);
        if (account == nullptr || !is_active_account(*account)) session.revoquee = true;
      }
    }
    if (const auto it = snapshot.find("invitations");
        it != snapshot.end() && it->is_array() && !state.invitations_changed) {
      state.invitations = *it;
    }
    if (const auto it = snapshot.find("tables"); it != snapshot.end() && it->is_object()) {
      std::map<std::string, Table> tables;
      for (auto member = it->begin(); member != it->end(); ++member) tables[member.key()].value = take(member.value());
      // Collaborators keep seeing their own changes until the principal device has pulled them.
      for (const PendingChange& pending : state.queue) reapply(tables, pending.mutation);
      std::swap(state.tables, tables);
      state.tables_changed();
    }
    if (const auto it = snapshot.find("tombstones"); it != snapshot.end() && it->is_array()) {
      state.tombstones = take(*it);
      state.tombstones_changed();
    }
  }
  state.revision += 1;
}

}  // namespace

void apply_snapshot(LanState& state, const Json& snapshot) { apply_snapshot_members(state, snapshot); }

void apply_snapshot(LanState& state, Json&& snapshot) { apply_snapshot_members(state, snapshot); }

void remember_snapshot(LanState& state, std::string_view text, const Json& snapshot) {
  Json small;
  if (snapshot.is_object()) {
    small = Json::object();
    for (const auto& [key, value] : snapshot.items()) {
      if (key != "tables" && key != "tombstones") small[key] = value;
    }
  }
  state.snapshot_memo = SnapshotMemo{std::string(text), std::move(small), state.revision, state.queue.size()};
}

bool reapply_same_snapshot(LanState& state, std::string_view text) {
  SnapshotMemo* memo = state.snapshot_memo ? &*state.snapshot_memo : nullptr;
  // Every accepted change and every other snapshot moves `revision`; a pull empties the queue.
  if (memo == nullptr || memo->revision != state.revision || memo->queue_size != state.queue.size() ||
      memo->text != text) {
    return false;
  }
  apply_snapshot(state, memo->small);
  memo->revision = state.revision;
  return true;
}

Json pull_mutations(LanState& state, std::uint64_t now_ms) {
  Json mutations = Json::array();
  // A tentative change is not handed out: its write may still fail and take it back.
  for (const PendingChange& pending : state.queue) {
    if (pending.change <= state.durability.durable) mutations.push_back(pending.mutation);
  }
  Json out = {{"mutations", std::move(mutations)},
              {"comptes_maj", nullptr},
              {"invitations_maj", nullptr},
              {"sessions", active_sessions(state, now_ms)},
              {"revision", state.revision}};
  if (state.comptes_changed) {
    out["comptes_maj"] = state.comptes;
    state.comptes_changed = false;
  }
  if (state.invitations_changed) {
    out["invitations_maj"] = state.invitations;
    state.invitations_changed = false;
  }
  return out;
}

std::size_t pending_count(const LanState& state) {
  return static_cast<std::size_t>(std::count_if(state.queue.begin(), state.queue.end(), [&](const PendingChange& p) {
    return p.change <= state.durability.durable;
  }));
}

bool confirm_mutations(LanState& state, const std::vector<std::string>& op_uuids) {
  const std::unordered_set<std::string> confirmed(op_uuids.begin(), op_uuids.end());
  std::vector<std::pair<std::size_t, PendingChange>> removed;  // with their places, to put them back
  std::deque<PendingChange> kept;
  for (std::size_t i = 0; i < state.queue.size(); ++i) {
    PendingChange& pending = state.queue[i];
    if (pending.change <= state.durability.durable && confirmed.contains(pending.op_uuid)) {
      removed.emplace_back(i, std::move(pending));
    } else {
      kept.push_back(std::move(pending));
    }
  }
  if (removed.empty()) {
    state.queue = std::move(kept);
    return false;
  }
  state.queue = std::move(kept);
  for (const auto& [place, pending] : removed) state.pending_ops.erase(pending.op_uuid);
  // The journal loses them only when it is written whole again.
  state.durability.journal_rewrite = true;
  note_change(state, [removed = std::move(removed)](LanState& s) {
    // Taken back after every later change was: the queue is as this confirmation left it.
    for (const auto& [place, pending] : removed) {
      s.queue.insert(s.queue.begin() + static_cast<std::ptrdiff_t>(std::min(place, s.queue.size())), pending);
      s.pending_ops.insert(pending.op_uuid);
    }
    s.durability.journal_rewrite = true;
  });
  return true;
}

bool revoke_token(LanState& state, std::string_view token) {
  bool changed = false;
  if (token.empty()) return false;
  for (Session& session : state.sessions) {
    if (text::constant_time_equal(session.token, token) && !session.revoquee) {
      session.revoquee = true;
      changed = true;
    }
  }
  return changed;
}

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

/// Since when a session that is no longer active has been unusable.
std::uint64_t unusable_since(const Session& session) {
  const std::uint64_t last = session.derniere_activite_ms.value_or(session.cree_le_ms);
  if (session.revoquee) return last;
  std::uint64_t since = saturating_add(last, k_session_idle_ms);
  if (session.expire_le_ms) since = std::min(since, *session.expire_le_ms);
  return since;
}

}  // namespace

void prune_sessions(LanState& state, std::uint64_t now_ms) {
  std::erase_if(state.sessions, [now_ms](const Session& session) {
    return !is_active_session(session, now_ms) &&
           saturating_add(unusable_since(session), k_dead_session_grace_ms) <= now_ms;
  });
}

SessionCheck validate_session(LanState& state, std::string_view token, std::uint64_t now_ms) {
  SessionCheck check;
  auto refuse = [&check](std::string message) {
    check.status = 401;
    check.erreur = std::move(message);
    return check;
  };
  if (token.empty()) return refuse("Jeton de session manquant.");
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < state.sessions.size(); ++i) {
    // Every session is compared, so the time taken does not tell which one matched.
    if (text::constant_time_equal(state.sessions[i].token, token) && !found) found = i;
  }
  if (!found) return refuse("Session inconnue ou expirée.");
  Session& session = state.sessions[*found];
  if (session.revoquee) return refuse("Session révoquée par le Propriétaire.");
  if (!session.expire_le_ms || *session.expire_le_ms < now_ms) {
    session.revoquee = true;
    return refuse("Session expirée (durée maximale de 24 heures atteinte).");
  }
  if (idle_ms(session, now_ms) > k_session_idle_ms) {
    session.revoquee = true;
    return refuse("Session expirée après 5 minutes d'inactivité.");
  }
  const Json* account = find_account_by_id(state.comptes, session.compte_id);
  if (account == nullptr) return refuse("Compte collaborateur introuvable.");
  if (!is_active_account(*account)) {
    session.revoquee = true;
    return refuse("Ce compte a été révoqué par le Propriétaire.");
  }
  session.derniere_activite_ms = now_ms;
  check.session = *found;
  check.account = *account;
  return check;
}

std::optional<std::filesystem::path> state_file_path(const LanState& state) {
  if (!state.state_root || state.state_root->empty()) return std::nullopt;
  return *state.state_root / "MAVEKO" /
         core::sanitize_component(state.identifiant_paquet, core::k_default_state_folder) /
         std::string(k_state_file_name);
}

namespace {

/// A text as JSON, byte for byte as the JSON writer would put it; plain ASCII, the usual case for
/// operation identifiers, is copied as it is.
void append_json_string(std::string& out, const std::string& value) {
  const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
  });
  if (!plain) {
    out += dump(Json(value));
    return;
  }
  out += '"';
  out += value;
  out += '"';
}

}  // namespace

namespace {

/// `{"applied_op_uuids":[...],"revision":N` without its end: the state file's beginning, and the
/// journal's first line.
void append_applied_and_revision(std::string& out, const LanState& state) {
  out += R"({"applied_op_uuids":[)";
  bool first = true;
  for (const std::string& op : state.applied_op_uuids) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, op);
  }
  out += R"(],"revision":)";
  out += std::to_string(state.revision);
}

}  // namespace

std::string state_file_text(const LanState& state) {
  // Written for every durable change of the sessions: built as text rather than through a JSON value
  // of a thousand strings. Members in the JSON writer's order, so the file reads as it always has.
  std::string out;
  out.reserve(64 + 48 * state.applied_op_uuids.size() + 384 * state.sessions.size());
  append_applied_and_revision(out, state);
  out += R"(,"sessions":[)";
  bool first = true;
  for (const Session& s : state.sessions) {
    if (!first) out += ',';
    first = false;
    out += dump(session_to_json(s));
  }
  out += "]}";
  return out;
}

bool reload_state_text(LanState& state, std::string_view text, std::uint64_t now_ms) {
  const Json file = core::read_json_or_discarded(text);
  if (!file.is_object()) return false;
  if (const auto it = file.find("sessions"); it != file.end() && it->is_array()) {
    std::vector<Session> kept;
    for (const Json& element : *it) {
      if (!element.is_object()) continue;
      Session s = session_from_json(element);
      if (!s.revoquee && s.expire_le_ms && *s.expire_le_ms > now_ms) kept.push_back(std::move(s));
    }
    state.sessions = std::move(kept);
  }
  if (const auto it = file.find("applied_op_uuids"); it != file.end() && it->is_array()) {
    state.applied_op_uuids.clear();
    for (const Json& op : *it) {
      if (op.is_string()) state.applied_op_uuids.push_back(op.get<std::string>());
    }
  }
  if (const auto revision = uint_member(file, "revision")) state.revision = std::max(state.revision, *revision);
  return true;
}

namespace {

/// Streams through a state file keeping only the members that must survive a damaged or oversized file.
class StateScanner : public nlohmann::json_sax<Json> {
 public:
  explicit StateScanner(StateFileScan& out) : out_(out) {}

  bool null() override { return true; }
  bool boolean(bool /*value*/) override { return true; }
  bool number_integer(number_integer_t value) override {
    if (value >= 0) take_number(static_cast<std::uint64_t>(value));
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    take_number(value);
    return true;
  }
  bool number_float(number_float_t /*value*/, const string_t& /*text*/) override { return true; }
  bool string(string_t& value) override {
    if (ops_array_open_ && depth_ == 2) {
      out_.applied_op_uuids.push_back(std::move(value));
      if (out_.applied_op_uuids.size() > k_max_applied_ops) out_.applied_op_uuids.pop_front();
    }
    return true;
  }
  bool binary(binary_t& /*value*/) override { return true; }
  bool start_object(std::size_t /*elements*/) override {
    if (depth_ == 0) top_is_object_ = true;
    ++depth_;
    return true;
  }
  bool key(string_t& value) override {
    if (depth_ == 1 && top_is_object_) {
      top_key_ = std::move(value);
      ops_array_open_ = false;
    }
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t /*elements*/) override {
    if (depth_ == 1 && top_is_object_ && top_key_ == "applied_op_uuids") {
      // A later copy of the member replaces an earlier one, as when the whole file is read.
      out_.applied_op_uuids.clear();
      ops_array_open_ = true;
    }
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    if (depth_ == 1) ops_array_open_ = false;
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    return false;
  }

 private:
  void take_number(std::uint64_t value) {
    if (depth_ == 1 && top_is_object_ && top_key_ == "revision") {
      out_.revision = std::max(out_.revision.value_or(0), value);
    }
  }

  StateFileScan& out_;
  std::size_t depth_ = 0;
  bool top_is_object_ = false;
  bool ops_array_open_ = false;
  std::string top_key_;
};

}  // namespace

StateFileScan scan_state_stream(std::istream& in) {
  StateFileScan scan;
  StateScanner scanner(scan);
  try {
    (void)Json::sax_parse(in, &scanner, nlohmann::detail::input_format_t::json, /*strict=*/false);
  } catch (const std::exception&) {
    // A read failure midway keeps what was found before it.
  }
  return scan;
}

void note_change(LanState& state, std::function<void(LanState&)> undo) {
  state.state_changes += 1;
  if (undo) state.durability.undo.emplace_back(state.state_changes, std::move(undo));
}

namespace {

}  // namespace

bool write_noted_changes(LanState& state) {
  if (state.deferred_writes) return true;
  const DurableWork work = prepare_durable_work(state);
  DurableFiles files;
  const Statut outcome = files.write(work);
  finish_durable_work(state, work, outcome);
  return outcome.ok();
}

namespace {

std::string journal_line(const Json& mutation, std::uint64_t revision) {
  std::string line = R"({"mutation":)";
  line += dump(mutation);
  line += R"(,"revision":)";
  line += std::to_string(revision);
  line += "}\n";
  return line;
}

}  // namespace

bool write_state_file(LanState& state, std::uint64_t now_ms, std::function<void(LanState&)> undo) {
  prune_sessions(state, now_ms);
  state.durability.state_dirty = true;
  note_change(state, std::move(undo));
  return write_noted_changes(state);
}

bool queue_change(LanState& state, Json mutation, std::function<void(LanState&)> undo) {
  PendingChange pending;
  pending.op_uuid = text_member(mutation, "op_uuid");
  pending.revision = state.revision;
  const std::string line = journal_line(mutation, state.revision);
  pending.mutation = std::move(mutation);
  state.durability.journal_tail += line;
  note_change(state, [op = pending.op_uuid, undo = std::move(undo)](LanState& s) {
    if (!s.queue.empty() && s.queue.back().op_uuid == op) s.queue.pop_back();
    s.pending_ops.erase(op);
    if (undo) undo(s);
  });
  pending.change = state.state_changes;
  state.pending_ops.insert(pending.op_uuid);
  state.queue.push_back(std::move(pending));
  return write_noted_changes(state);
}

std::string storage_failure_message(const std::string& failure, std::string_view subject) {
  std::string out = platform::is_out_of_space(failure)
                        ? std::string("Espace disque insuffisant sur l'appareil maître")
                        : "Écriture impossible sur l'appareil maître (" + failure + ")";
  out += " : ";
  out += subject;
  out += " non enregistrée.";
  return out;
}

namespace {

std::optional<std::filesystem::path> journal_path(const LanState& state) {
  const auto path = state_file_path(state);
  if (!path) return std::nullopt;
  return path->parent_path() / std::string(k_journal_file_name);
}

}  // namespace

DurableWork prepare_durable_work(LanState& state) {
  Durability& d = state.durability;
  DurableWork work;
  work.covered = state.state_changes;
  const auto path = state_file_path(state);
  if (!path) {
    // Nowhere to write: changes count as written, as when the state file's failures were ignored.
    d.journal_tail.clear();
    d.journal_rewrite = d.state_dirty = false;
    return work;
  }
  if (d.loaded_folder != path->parent_path()) {
    // A new folder (the snapshot named another package): everything goes there whole.
    d.loaded_folder = path->parent_path();
    d.journal_rewrite = d.state_dirty = true;
  }
  if (d.journal_rewrite) {
    std::string text;
    append_applied_and_revision(text, state);
    text += "}\n";
    for (const PendingChange& pending : state.queue) text += journal_line(pending.mutation, pending.revision);
    work.journal_whole = true;
    work.journal_text = std::move(text);
    d.journal_tail.clear();
    d.journal_rewrite = false;
  } else if (!d.journal_tail.empty()) {
    work.journal_text = std::exchange(d.journal_tail, {});
  }
  if (work.journal_whole || !work.journal_text.empty()) work.journal_path = journal_path(state);
  if (d.state_dirty) {
    work.state_path = path;
    work.state_text = state_file_text(state);
    d.state_dirty = false;
  }
  return work;
}

struct DurableFiles::Impl {
  std::unique_ptr<platform::FileReplacer> state;
  std::unique_ptr<platform::FileReplacer> journal;
  std::unique_ptr<platform::FileAppender> appender;
};

DurableFiles::DurableFiles() : impl_(std::make_unique<Impl>()) {}
DurableFiles::~DurableFiles() = default;

Statut DurableFiles::write(const DurableWork& work) {
  Impl& f = *impl_;
  bool appended = false;
  if (work.journal_path) {
    if (!f.appender || f.appender->path() != *work.journal_path) {
      f.appender = std::make_unique<platform::FileAppender>(*work.journal_path);
    }
    if (work.journal_whole) {
      // Nobody holds the replaced file open, so that it can be overwritten next time.
      f.appender->close();
      if (!f.journal || f.journal->path() != *work.journal_path) {
        f.journal = std::make_unique<platform::FileReplacer>(*work.journal_path);
      }
      if (Statut replaced = f.journal->replace(work.journal_text); !replaced) return replaced;
    } else {
      if (Statut added = f.appender->append(work.journal_text); !added) return added;
      appended = true;
    }
  }
  if (work.state_path) {
    if (!f.state || f.state->path() != *work.state_path) {
      f.state = std::make_unique<platform::FileReplacer>(*work.state_path);
    }
    if (Statut replaced = f.state->replace(work.state_text); !replaced) {
      // The changes of this write are all taken back: their lines must not come back at a restart.
      if (appended) (void)f.appender->take_back_last();
      return replaced;
    }
  }
  return Rien{};
}

void DurableFiles::settle() {
  if (impl_->state) impl_->state->settle();
  if (impl_->journal) impl_->journal->settle();
}

std::uint64_t finish_durable_work(LanState& state, const DurableWork& work, const Statut& outcome) {
  Durability& d = state.durability;
  if (outcome) {
    d.durable = std::max(d.durable, work.covered);
    std::erase_if(d.undo, [&](const auto& entry) { return entry.first <= work.covered; });
    d.error.clear();
    return 0;
  }
  // Later changes may build on earlier ones: all of them go, latest first, and are refused.
  for (auto it = d.undo.rbegin(); it != d.undo.rend(); ++it) it->second(state);
  d.undo.clear();
  const std::uint64_t last = state.state_changes;
  d.durable = last;
  d.failure = outcome.erreur();
  d.error = storage_failure_message(d.failure, "modification");
  // What is on disk is put back in line with memory at the next write.
  d.journal_tail.clear();
  d.journal_rewrite = d.state_dirty = true;
  // The next snapshot is applied in full, over tables rebuilt without the changes taken back.
  state.snapshot_memo.reset();
  state.tables_changed();
  state.tombstones_changed();
  std::cerr << d.error << " (" << outcome.erreur() << ")\n";
  return last;
}

void reload_state_file(LanState& state, std::uint64_t now_ms) {
  const auto path = state_file_path(state);
  if (!path) return;
  // Only this process writes here, and a write always ends by moving its file into place: any temporary
  // file present now is the leftover of a write that was cut short, or the state writer's next file
  // (the one its last write replaced), which it makes again when it finds it gone.
  platform::remove_leftover_temporaries(*path);
  std::error_code ec;
  if (!std::filesystem::exists(*path, ec)) return;

  std::string reason;
  const auto size = std::filesystem::file_size(*path, ec);
  if (!ec && size > k_max_state_file_bytes) {
    reason = "fichier trop volumineux (" + std::to_string(size) + " octets)";
  } else if (const auto text = platform::read_small_file(*path, k_max_state_file_bytes)) {
    if (reload_state_text(state, *text, now_ms)) return;
    reason = "contenu JSON illisible";
  } else {
    reason = "lecture impossible";
  }
  // Sessions cannot be trusted from such a file, but the revision must not fall back, and the
  // operation identifiers keep resent changes from applying twice.
  std::ifstream in(*path, std::ios::binary);
  const StateFileScan scan = in ? scan_state_stream(in) : StateFileScan{};
  if (scan.revision) state.revision = std::max(state.revision, *scan.revision);
  if (!scan.applied_op_uuids.empty()) state.applied_op_uuids = scan.applied_op_uuids;
  std::cerr << "Fichier d'état Wi-Fi illisible, " << reason << " : " << path->string()
            << " ; révision conservée : " << state.revision << '\n';
}

namespace {

constexpr std::size_t k_max_journal_bytes = 256 * 1024 * 1024;

/// Keeps the operation identifiers in order, each once, the last k_max_applied_ops of them.
void merge_applied(LanState& state, const std::deque<std::string>& earlier) {
  std::deque<std::string> merged;
  std::unordered_set<std::string> seen;
  for (const std::deque<std::string>* list : {&earlier, static_cast<const std::deque<std::string>*>(&state.applied_op_uuids)}) {
    for (const std::string& op : *list) {
      if (seen.insert(op).second) merged.push_back(op);
    }
  }
  while (merged.size() > k_max_applied_ops) merged.pop_front();
  state.applied_op_uuids = std::move(merged);
}

/// A journal line's mutation is one a route could have queued.
bool is_whole_mutation(const Json& m) {
  if (!m.is_object() || text_member(m, "op_uuid").empty() || text_member(m, "table").empty()) return false;
  const std::string type = text_member(m, "type");
  if (type == "delete") return !text_member(m, "id").empty();
  if (type != "upsert") return false;
  const auto record = m.find("record");
  return record != m.end() && record->is_object() && !text_member(*record, "id").empty();
}

}  // namespace

bool load_journal_text(LanState& state, std::string_view text) {
  bool whole = true;
  std::deque<std::string> applied;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A last line without its end was cut short while written, and never reported as saved.
    if (end == std::string_view::npos) {
      whole = false;
      break;
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.empty()) continue;
    const Json entry = core::read_json_or_discarded(line);
    if (!entry.is_object()) {
      whole = false;
      continue;
    }
    if (const auto revision = uint_member(entry, "revision")) state.revision = std::max(state.revision, *revision);
    if (const auto ops = entry.find("applied_op_uuids"); ops != entry.end() && ops->is_array()) {
      for (const Json& op : *ops) {
        if (op.is_string()) applied.push_back(op.get<std::string>());
      }
    }
    const auto mutation = entry.find("mutation");
    if (mutation == entry.end()) continue;
    if (!is_whole_mutation(*mutation)) {
      whole = false;
      continue;
    }
    PendingChange pending;
    pending.mutation = *mutation;
    pending.op_uuid = text_member(*mutation, "op_uuid");
    pending.revision = uint_member(entry, "revision").value_or(state.revision);
    applied.push_back(pending.op_uuid);
    if (state.pending_ops.contains(pending.op_uuid)) continue;  // already known: kept once
    state.pending_ops.insert(pending.op_uuid);
    // Collaborators see it again on top of what they are shown until it is confirmed.
    reapply(state.tables, pending.mutation);
    state.tables_changed();
    state.queue.push_back(std::move(pending));
  }
  // The journal's identifiers come after the state file's: they may be newer.
  std::deque<std::string> earlier = std::move(state.applied_op_uuids);
  state.applied_op_uuids = std::move(applied);
  merge_applied(state, earlier);
  return whole;
}

namespace {

/// The folder under the state root whose state file or journal was written last, if any.
std::optional<std::string> latest_package_folder(const std::filesystem::path& root) {
  std::optional<std::string> best;
  std::filesystem::file_time_type best_time;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(root / "MAVEKO", ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    for (const std::string_view name : {k_state_file_name, k_journal_file_name}) {
      std::error_code time_ec;
      const auto time = std::filesystem::last_write_time(it->path() / std::string(name), time_ec);
      if (time_ec) continue;
      if (!best || time > best_time) {
        best = it->path().filename().string();
        best_time = time;
      }
    }
  }
  return best;
}

}  // namespace

bool load_durable_state(LanState& state, std::uint64_t now_ms) {
  Durability& d = state.durability;
  auto path = state_file_path(state);
  if (!path) return false;
  std::error_code ec;
  if (!d.loaded_folder && !std::filesystem::exists(*path, ec) &&
      !std::filesystem::exists(path->parent_path() / std::string(k_journal_file_name), ec)) {
    if (const auto folder = latest_package_folder(*state.state_root)) {
      // Its name is the package identifier as it was sanitised, which sanitises to itself.
      state.identifiant_paquet = *folder;
      path = state_file_path(state);
    }
  }
  const std::filesystem::path folder = path->parent_path();
  if (d.loaded_folder == folder) return false;
  const bool merging = d.loaded_folder.has_value();

  std::vector<Session> sessions = state.sessions;
  const std::deque<std::string> applied = state.applied_op_uuids;
  // Only what this state holds already needs carrying over to the new folder.
  const bool carried = merging && (!sessions.empty() || !applied.empty() || !state.queue.empty());
  reload_state_file(state, now_ms);
  if (merging) {
    for (Session& s : sessions) {
      const bool known = std::any_of(state.sessions.begin(), state.sessions.end(),
                                     [&](const Session& loaded) { return loaded.token == s.token; });
      if (!known) state.sessions.push_back(std::move(s));
    }
  }
  merge_applied(state, applied);

  const std::filesystem::path journal = folder / std::string(k_journal_file_name);
  platform::remove_leftover_temporaries(journal);
  bool whole = true;
  if (std::filesystem::exists(journal, ec)) {
    const auto size = std::filesystem::file_size(journal, ec);
    const auto text = !ec && size <= k_max_journal_bytes ? platform::read_small_file(journal, k_max_journal_bytes)
                                                         : std::nullopt;
    if (text) {
      whole = load_journal_text(state, *text);
    } else {
      whole = false;
    }
    if (!whole) {
      std::cerr << "Journal des modifications Wi-Fi en partie illisible : " << journal.string()
                << " ; modifications en attente retrouvées : " << state.queue.size() << '\n';
    }
  }
  // Everything read so far is on disk; a damaged journal or a second folder is written whole again.
  d.loaded_folder = folder;
  if (!whole || carried) {
    d.journal_rewrite = true;
    d.state_dirty = carried || d.state_dirty;
    return true;
  }
  return false;
}

}  // namespace ovelune::lan
