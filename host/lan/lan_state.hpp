#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lan/throttle.hpp"

namespace ovelune::lan {

using Json = nlohmann::json;

inline constexpr std::uint64_t k_session_idle_ms = 300'000;
inline constexpr std::uint64_t k_session_lifetime_ms = 86'400'000;
inline constexpr std::size_t k_max_applied_ops = 1000;
inline constexpr std::uint16_t k_default_port = 47820;
inline constexpr std::string_view k_state_file_name = "wifi_state.json";
/// Record versions stay within the integers the web client holds exactly (2^53 - 1).
inline constexpr std::uint64_t k_max_record_version = 9'007'199'254'740'991;
/// A revoked, expired or idle session stays in the state file this long after it stopped being usable,
/// so that its device is told why; then it is dropped at the next write.
inline constexpr std::uint64_t k_dead_session_grace_ms = 900'000;

struct Session {
  std::string token;
  std::string compte_id;
  std::string identifiant;
  std::string nom_complet;
  std::string role;
  std::string device_label;
  std::uint64_t cree_le_ms = 0;
  std::optional<std::uint64_t> derniere_activite_ms;
  std::optional<std::uint64_t> expire_le_ms;
  bool revoquee = false;
};

Json session_to_json(const Session& session);
Session session_from_json(const Json& value);

/// One module table: normally a list of records. Its JSON text and its id index are kept until it changes.
struct Table {
  Json value = Json::array();
  mutable std::optional<std::string> text;                        // serialised value
  mutable std::optional<std::unordered_map<std::string, std::size_t>> index;  // text id -> first position

  void touch() {
    text.reset();
    index.reset();
  }
  /// Position of the first record whose `id` is this text, for a list.
  [[nodiscard]] std::optional<std::size_t> find(const std::string& id) const;
  [[nodiscard]] const std::string& serialised() const;
};

/// The last snapshot applied from its text: the principal device pushes the same text every 2 seconds
/// while nothing changes, and parsing and copying thousands of records each time would cost far more.
struct SnapshotMemo {
  std::string text;
  Json small;                  // the snapshot without its `tables` and `tombstones`
  std::uint64_t revision = 0;  // `revision` right after it was applied
  std::size_t queue_size = 0;  // mutations queued at that moment
};

/// The host's working copy for collaborator devices. All members are guarded by WifiRuntime::lan_mutex.
struct LanState {
  std::string app_nom = "MAVEKO";
  std::string app_version = "1.2.0";
  std::string identifiant_paquet = "com.maveko.app";
  Json comptes = Json::array();
  Json invitations = Json::array();
  Json tombstones = Json::array();
  std::vector<Session> sessions;            // oldest first
  std::vector<Json> queue;                  // accepted mutations not yet pulled
  std::deque<std::string> applied_op_uuids;  // oldest first
  std::string ip = "127.0.0.1";
  Json structure = Json::object();
  std::map<std::string, Table> tables;
  std::uint64_t revision = 1;
  std::uint16_t port = k_default_port;
  bool comptes_changed = false;
  bool invitations_changed = false;

  /// Failed sign-ins, joins and salt look-ups, to slow down guessing.
  Throttle throttle;

  /// Folder standing for LOCALAPPDATA; nothing: the state file is neither written nor read.
  std::optional<std::filesystem::path> state_root;

  std::optional<SnapshotMemo> snapshot_memo;

  mutable std::optional<std::string> tables_text;      // serialised `tables` object
  mutable std::optional<std::string> tombstones_text;  // serialised `tombstones`

  void tables_changed() const { tables_text.reset(); }
  void tombstones_changed() const { tombstones_text.reset(); }
};

// ----- small JSON readers: a member of the wrong type counts as absent -----

/// The member's value when it is a JSON string, "" otherwise.
std::string text_member(const Json& object, std::string_view key);
/// A non-negative integer member; a negative or fractional number counts as absent.
std::optional<std::uint64_t> uint_member(const Json& object, std::string_view key);
bool is_active_account(const Json& account);
/// The record's `id` is this text.
bool has_text_id(const Json& record, std::string_view id);
/// Removes every record of a list whose `id` is this text.
void remove_records(Table& table, const std::string& id);
/// A copy of the account without its salt and hashes.
Json public_account(const Json& account);

/// "YYYY-MM-DDTHH:MM:SS.mmmZ" for milliseconds since 1970.
std::string iso_utc(std::uint64_t ms);

bool is_active_session(const Session& session, std::uint64_t now_ms);

/// The status object of the start and status commands.
Json status_json(const LanState& state, bool active, std::uint64_t now_ms);

/// Applies a snapshot from the principal device, keeps pending mutations on top, and counts a revision.
void apply_snapshot(LanState& state, const Json& snapshot);
/// The same, taking the snapshot's tables and deletion markers instead of copying them; the rest of
/// `snapshot` stays as it was, for remember_snapshot.
void apply_snapshot(LanState& state, Json&& snapshot);

/// Remembers the text of a snapshot just applied with apply_snapshot.
void remember_snapshot(LanState& state, std::string_view text, const Json& snapshot);

/// Applies the remembered snapshot again when `text` is the same and no change has reached the
/// tables or the deletion markers since (same revision, same queue): the tables and markers would be
/// rebuilt as they are, so only the other members are applied, with the outcome of apply_snapshot.
/// False when the text must be parsed and applied in full.
bool reapply_same_snapshot(LanState& state, std::string_view text);

/// Answer of the pull command: hands over the queue and the changed accounts and invitations.
Json pull_mutations(LanState& state, std::uint64_t now_ms);

/// Marks every session holding this token as revoked (constant-time comparison).
/// True when a session was still unrevoked, that is when the state changed.
bool revoke_token(LanState& state, std::string_view token);

/// Drops the sessions that have been unusable for longer than the grace period.
void prune_sessions(LanState& state, std::uint64_t now_ms);

// ----- sessions -----

struct SessionCheck {
  int status = 200;      // 200 when valid
  std::string erreur;    // French message otherwise
  std::size_t session = 0;
  Json account;          // copy of the session's account
};

/// Validates a bearer token and refreshes the session's activity.
SessionCheck validate_session(LanState& state, std::string_view token, std::uint64_t now_ms);

// ----- state file -----

std::optional<std::filesystem::path> state_file_path(const LanState& state);
std::string state_file_text(const LanState& state);
/// Takes the sessions still valid, the operation identifiers and a larger revision.
/// False when the text is not a readable state object; the state is then unchanged.
bool reload_state_text(LanState& state, std::string_view text, std::uint64_t now_ms);
/// The largest `revision` and the operation identifiers found in a state file of any size, read as a stream
/// without building it in memory; whatever precedes a fault in the file still counts.
struct StateFileScan {
  std::optional<std::uint64_t> revision;
  std::deque<std::string> applied_op_uuids;  // the last k_max_applied_ops
};
StateFileScan scan_state_stream(std::istream& in);
/// Prunes dead sessions, then writes. Failures are ignored: a lost write only costs collaborators a new sign-in.
void write_state_file(LanState& state, std::uint64_t now_ms);
/// At start: removes leftover temporary files of interrupted writes, then reloads. A file that exists but
/// cannot be read whole is reported on standard error; its revision still counts, so `revision` never falls.
void reload_state_file(LanState& state, std::uint64_t now_ms);

}  // namespace ovelune::lan
