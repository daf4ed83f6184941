#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "lan/api.hpp"
#include "lan/http_request.hpp"
#include "lan/http_response.hpp"
#include "lan/lan_state.hpp"
#include "lan/static_site.hpp"
#include "lan/state_writer.hpp"

namespace ovelune::lan {

enum class Route { Options, Info, Salt, Join, Login, Snapshot, Mutate, Logout, Static, NotAllowed };

/// Exact method and exact path; anything else is static for GET and HEAD, 405 otherwise.
Route match_route(std::string_view method, std::string_view path);

/// The LAN state and the one lock that guards it.
struct LanAccess {
  std::mutex& mutex;
  LanState& state;  // guarded by mutex
  /// Takes the state file writes when present; they are then made by its thread.
  StateWriter* writer = nullptr;
};

/// An answer, and the state file change it must wait for: a route that changed what the file
/// holds is answered only once a completed write covers its change.
struct Answer {
  Wire wire;
  std::optional<std::uint64_t> durable_at;
  /// What a refusal names as not recorded when the write fails ("modification"); empty, the answer
  /// leaves as prepared whatever the write's outcome.
  std::string_view refusal_subject;
};

/// Answers one request. API routes hold the lock while they work; static serving never takes it.
Answer answer_request(const Request& request, LanAccess lan, StaticSite& site, const ApiContext& context);

/// The same when the state file is written in place (no writer): the answer can leave at once.
Wire answer(const Request& request, LanAccess lan, StaticSite& site, const ApiContext& context);

}  // namespace ovelune::lan
