#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "lan/lan_state.hpp"

// Helpers shared by the files that implement lan_state.hpp; nothing else uses them.
namespace ovelune::lan::state_detail {

/// JSON text as the state and journal files hold it (invalid UTF-8 replaced).
std::string dump(const Json& value);
/// The account of this id in a list of accounts; null when none.
const Json* find_account_by_id(const Json& comptes, std::string_view id);
/// Applies a pending change again to tables rebuilt from a snapshot or read at start.
void reapply(std::map<std::string, Table>& tables, const Json& mutation);
/// The sessions still usable, as the status and the pull show them.
Json active_sessions(const LanState& state, std::uint64_t now_ms);
/// `{"applied_op_uuids":[...],"revision":N` without its end: the state file's beginning, and the
/// journal's first line.
void append_applied_and_revision(std::string& out, const LanState& state);
/// One journal line: a pending change and the revision it was accepted at.
std::string journal_line(const Json& mutation, std::uint64_t revision);

}  // namespace ovelune::lan::state_detail
