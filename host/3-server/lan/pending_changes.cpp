// The changes accepted from collaborators until the principal device confirms them: the queue and its journal lines.
#include "lan/lan_state.hpp"

#include <algorithm>
#include <utility>

#include "core/json_reader.hpp"
#include "lan/lan_state_detail.hpp"

namespace ovelune::lan {

using state_detail::active_sessions;
using state_detail::journal_line;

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

namespace state_detail {

std::string journal_line(const Json& mutation, std::uint64_t revision) {
  std::string line = R"({"mutation":)";
  line += dump(mutation);
  line += R"(,"revision":)";
  line += std::to_string(revision);
  line += "}\n";
  return line;
}

}  // namespace state_detail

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

}  // namespace ovelune::lan
