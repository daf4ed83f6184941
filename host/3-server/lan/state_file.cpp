// The state file: its place and text, and the writes that make changes durable.
#include "lan/lan_state.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <type_traits>
#include <utility>

#include "core/file_names.hpp"
#include "core/json_reader.hpp"
#include "lan/lan_state_detail.hpp"
#include "platform/files.hpp"

namespace ovelune::lan {

using state_detail::dump;
using state_detail::append_applied_and_revision;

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

namespace state_detail {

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

}  // namespace state_detail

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

void note_change(LanState& state, std::function<void(LanState&)> undo) {
  state.state_changes += 1;
  if (undo) state.durability.undo.emplace_back(state.state_changes, std::move(undo));
}

bool write_noted_changes(LanState& state) {
  if (state.deferred_writes) return true;
  const DurableWork work = prepare_durable_work(state);
  DurableFiles files;
  const Statut outcome = files.write(work);
  finish_durable_work(state, work, outcome);
  return outcome.ok();
}

bool write_state_file(LanState& state, std::uint64_t now_ms, std::function<void(LanState&)> undo) {
  prune_sessions(state, now_ms);
  state.durability.state_dirty = true;
  note_change(state, std::move(undo));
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

}  // namespace ovelune::lan
