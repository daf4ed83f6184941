#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "lan/api.hpp"
#include "lan/http_request.hpp"
#include "lan/http_response.hpp"
#include "lan/lan_state.hpp"
#include "lan/state_writer.hpp"
#include "lan/static_site.hpp"

namespace ovelune::lan {

/// One collaboration route. Adding a route is a handler in api.cpp and a line in the table of router.cpp.
struct ApiRoute {
  std::string_view method;
  std::string_view path;  // exact, no query
  /// Answers with the LAN state lock held.
  ApiReply (*handle)(LanState& state, const Request& request, const ApiContext& context);
  /// What a refusal names as not recorded when the state file write fails ("modification"); empty, the
  /// answer leaves as prepared whatever the write's outcome.
  std::string_view refusal_subject;
  /// A memo of the whole answer, tried first under the lock; the handler answers when it fails.
  Wire (*memo)(const LanState& state) = nullptr;
};

/// Every collaboration route. Any other request is answered 204 for OPTIONS, by the static site for
/// GET and HEAD, and 405 otherwise.
std::span<const ApiRoute> api_routes();

/// The route of this exact method and path; null when none.
const ApiRoute* find_api_route(std::string_view method, std::string_view path);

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
