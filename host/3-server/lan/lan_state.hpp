#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/result.hpp"
#include "lan/throttle.hpp"

namespace ovelune::lan {

using Json = nlohmann::json;

inline constexpr std::uint64_t k_session_idle_ms = 300'000;
inline constexpr std::uint64_t k_session_lifetime_ms = 86'400'000;
inline constexpr std::size_t k_max_applied_ops = 1000;
inline constexpr std::uint16_t k_default_port = 47820;
inline constexpr std::string_view k_state_file_name = "wifi_state.json";
/// Beside the state file: the accepted changes the principal device has not confirmed yet, one JSON
/// object per line, appended as they are accepted and written whole again when some are confirmed.
inline constexpr std::string_view k_journal_file_name = "wifi_pending.jsonl";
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

struct LanState;

/// An accepted collaborator change, kept until the principal device confirms that it stored it.
struct PendingChange {
  Json mutation;                 // the mutation object handed out by a pull
  std::string op_uuid;
  std::uint64_t revision = 0;    // `revision` right after it was applied
  std::uint64_t change = 0;      // its number among the durable changes (LanState::state_changes); 0 when loaded
};

/// What must reach the disk before an answer that reports a change may leave, and what to do when it
/// cannot. A change is tentative from the moment it is applied in memory until a write covers it; a
/// failed write takes back every tentative change (their answers become refusals).
struct Durability {
  std::string journal_tail;       // lines of changes accepted since the last write was prepared
  bool journal_rewrite = false;   // the next write puts the whole journal again (confirmations, failures)
  bool state_dirty = false;       // the state file's content changed since the last write was prepared
  std::uint64_t durable = 0;      // every change up to this number is on disk
  /// How to take back each tentative change, oldest first, by change number.
  std::vector<std::pair<std::uint64_t, std::function<void(LanState&)>>> undo;
  std::string error;              // French text of the last failed write; "" once a write succeeds
  std::string failure;            // the system's own text of the last failure
  /// The folder whose files have been read into this state (the state file and the journal).
  std::optional<std::filesystem::path> loaded_folder;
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
  std::deque<PendingChange> queue;          // accepted changes not yet confirmed by the principal, oldest first
  std::unordered_set<std::string> pending_ops;  // their op_uuids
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

  /// Changes to what the state file holds, counted by write_state_file, so that an answer can wait
  /// for the write that covers its change.
  std::uint64_t state_changes = 0;
  /// Set while a StateWriter owns the state file: write_state_file then only counts the change.
  bool deferred_writes = false;
  Durability durability;

  mutable std::optional<std::string> tables_text;      // serialised `tables` object
  mutable std::optional<std::string> tombstones_text;  // serialised `tombstones`

  /// The server information answer (status line, headers and body) with what it was built from:
  /// asked for by every device that looks for the server, it changes only with these.
  struct InfoAnswer {
    std::uint64_t revision = 0;
    std::string app_nom;
    std::string app_version;
    std::string structure_nom;
    std::shared_ptr<const std::string> wire;
  };
  mutable InfoAnswer info_answer;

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
/// The same, taking the tables and deletion markers out of `snapshot` rather than copying them;
/// its other members are left as they were.
void apply_snapshot(LanState& state, Json&& snapshot);

/// Remembers the text of a snapshot just applied with apply_snapshot.
void remember_snapshot(LanState& state, std::string_view text, const Json& snapshot);

/// Applies the remembered snapshot again when `text` is the same and no change has reached the
/// tables or the deletion markers since (same revision, same queue): the tables and markers would be
/// rebuilt as they are, so only the other members are applied, with the outcome of apply_snapshot.
/// False when the text must be parsed and applied in full.
bool reapply_same_snapshot(LanState& state, std::string_view text);

/// Answer of the pull command: every durable change not yet confirmed, oldest first (they stay
/// pending), and the changed accounts and invitations.
Json pull_mutations(LanState& state, std::uint64_t now_ms);

/// The principal device stored these changes: they leave the pending changes, durably once the
/// change this counts is written. Unknown or tentative ones are ignored. True when any left.
bool confirm_mutations(LanState& state, const std::vector<std::string>& op_uuids);

/// Pending changes handed out by a pull (durable ones).
std::size_t pending_count(const LanState& state);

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
/// Counts a change that must be durable before it is reported, with how to take it back should the
/// write fail (nothing for a change that stays in memory whatever happens, a revocation say).
void note_change(LanState& state, std::function<void(LanState&)> undo);

/// Prunes dead sessions and counts a change of the state file's content (note_change); then writes
/// it, unless a StateWriter takes the writes (deferred_writes). False when the write was made here
/// and failed: the change has then been taken back.
bool write_state_file(LanState& state, std::uint64_t now_ms, std::function<void(LanState&)> undo = {});

/// Writes the counted changes now unless a StateWriter takes the writes. False when that write failed:
/// the changes not yet durable have then been taken back.
bool write_noted_changes(LanState& state);

/// Appends an accepted change to the pending changes and to the journal, counting it (note_change);
/// written here unless a StateWriter takes the writes. False as for write_state_file.
bool queue_change(LanState& state, Json mutation, std::function<void(LanState&)> undo);

/// The French refusal for a change that could not be made durable, from the write's failure text:
/// « Espace disque insuffisant sur l'appareil maître : modification non enregistrée. » and the like.
/// `subject` is what was not recorded ("modification", "connexion", ...).
std::string storage_failure_message(const std::string& failure, std::string_view subject);

/// One durable write: what the state holds when it is prepared, under the lock.
struct DurableWork {
  std::uint64_t covered = 0;  // the last change it covers
  std::optional<std::filesystem::path> state_path;  // set when the state file is written
  std::string state_text;
  std::optional<std::filesystem::path> journal_path;  // set when the journal is written
  bool journal_whole = false;  // the journal is replaced by `journal_text`, else it is appended to
  std::string journal_text;
  [[nodiscard]] bool empty() const { return !state_path && !journal_path; }
};

/// Takes what the next write must put on disk (lock held).
DurableWork prepare_durable_work(LanState& state);

/// The files a writer keeps open from one write to the next (no lock needed: one writer at a time).
class DurableFiles {
 public:
  DurableFiles();
  ~DurableFiles();
  DurableFiles(const DurableFiles&) = delete;
  DurableFiles& operator=(const DurableFiles&) = delete;
  /// Journal first, then the state file: a state file never names an operation whose change is not on disk.
  Statut write(const DurableWork& work);
  /// Prepares the next replacements, once the answers of the last write are on their way.
  void settle();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// After the write (lock held). Success: the covered changes are durable. Failure: every tentative
/// change is taken back and the failure is kept for the status; returns the last change taken back
/// (the answers up to it are refusals), or 0 on success.
std::uint64_t finish_durable_work(LanState& state, const DurableWork& work, const Statut& outcome);

/// Reads the durable state at start: the state file and the journal of the folder in use, or when
/// none was read yet, of the most recently written folder under the state root (the principal
/// device's snapshot names it, and it may not have been pushed yet). Pending changes come back
/// durable. Reading another folder than the one read before merges it and writes everything there.
/// True when a write is needed to put the files in line with memory (count a change and write).
bool load_durable_state(LanState& state, std::uint64_t now_ms);

/// Reads journal lines into the state: pending changes (each op_uuid once), their operation
/// identifiers and the largest revision. False when a line was damaged (a write cut short).
bool load_journal_text(LanState& state, std::string_view text);
/// At start: removes leftover temporary files of interrupted writes, then reloads. A file that exists but
/// cannot be read whole is reported on standard error; its revision still counts, so `revision` never falls.
void reload_state_file(LanState& state, std::uint64_t now_ms);

}  // namespace ovelune::lan
