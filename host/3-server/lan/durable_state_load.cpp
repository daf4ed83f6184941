// The durable state read back at start: the state file (or what a damaged one still tells) and the journal of
// pending changes, from the folder in use or the one written last.
#include "lan/lan_state.hpp"

#include <algorithm>
#include <fstream>
#include <iostream>

#include "core/json_reader.hpp"
#include "core/text.hpp"
#include "lan/lan_state_detail.hpp"
#include "platform/files.hpp"

namespace ovelune::lan {

using state_detail::reapply;

namespace {

constexpr std::size_t k_max_state_file_bytes = 16 * 1024 * 1024;

}  // namespace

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
