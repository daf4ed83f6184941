// The principal device's snapshot applied to the working copy, and the memo of its last text.
#include "lan/lan_state.hpp"

#include <utility>

#include "core/json_reader.hpp"
#include "lan/lan_state_detail.hpp"

namespace ovelune::lan {

using state_detail::find_account_by_id;
using state_detail::reapply;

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

}  // namespace ovelune::lan
