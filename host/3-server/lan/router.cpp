#include "lan/router.hpp"

#include <exception>

namespace ovelune::lan {

namespace {

Wire info_wire(const LanState& state) {
  LanState::InfoAnswer& cached = state.info_answer;
  const std::string_view structure_nom = structure_name(state);
  if (!cached.wire || cached.revision != state.revision || cached.app_nom != state.app_nom ||
      cached.app_version != state.app_version || cached.structure_nom != structure_nom) {
    const ApiReply reply = api_info(state);
    cached = {state.revision, state.app_nom, state.app_version, std::string(structure_nom),
              make_wire(reply.status, k_json_type, reply.body)};
  }
  return cached.wire;
}

}  // namespace

Route match_route(std::string_view method, std::string_view path) {
  if (method == "OPTIONS") return Route::Options;
  if (method == "GET") {
    if (path == "/api/wifi/info") return Route::Info;
    if (path == "/api/wifi/salt") return Route::Salt;
    if (path == "/api/wifi/snapshot") return Route::Snapshot;
  }
  if (method == "POST") {
    if (path == "/api/wifi/rejoindre") return Route::Join;
    if (path == "/api/wifi/login") return Route::Login;
    if (path == "/api/wifi/mutate") return Route::Mutate;
    if (path == "/api/wifi/logout") return Route::Logout;
  }
  if (method == "GET" || method == "HEAD") return Route::Static;
  return Route::NotAllowed;
}

Wire answer(const Request& request, LanAccess lan, StaticSite& site, const ApiContext& context) {
  return answer_request(request, lan, site, context).wire;
}

Answer answer_request(const Request& request, LanAccess lan, StaticSite& site, const ApiContext& context) {
  const Route route = match_route(request.method, request.path);
  ApiReply reply;
  std::optional<std::uint64_t> durable_at;
  switch (route) {
    case Route::Options: {
      static const Wire wire = make_wire(204, k_text_type, "");
      return {wire, std::nullopt, {}};
    }
    case Route::Static:
      return {site.serve(request.path), std::nullopt, {}};
    case Route::NotAllowed: {
      static const Wire wire = make_wire(405, k_text_type, "Method Not Allowed");
      return {wire, std::nullopt, {}};
    }
    case Route::Info: {
      const std::lock_guard lock(lan.mutex);
      try {
        return {info_wire(lan.state), std::nullopt, {}};
      } catch (const std::exception&) {
        break;  // built again below, where a failure becomes one refused request
      }
    }
    case Route::Salt:
    case Route::Join:
    case Route::Login:
    case Route::Snapshot:
    case Route::Mutate:
    case Route::Logout:
      break;
  }
  {
    // The answer is built under the lock; it is written after the lock is released, so that a
    // client slow to read its answer cannot hold every other request and command back.
    const std::lock_guard lock(lan.mutex);
    LanState& state = lan.state;
    const std::uint64_t changes_before = state.state_changes;
    // Nothing may escape into the serving loop: an unexpected failure is one refused request.
    try {
    switch (route) {
      case Route::Info: reply = api_info(state); break;
      case Route::Salt: reply = api_salt(state, request, context); break;
      case Route::Join: reply = api_join(state, request, context); break;
      case Route::Login: reply = api_login(state, request, context); break;
      case Route::Snapshot: reply = api_snapshot(state, request, context); break;
      case Route::Mutate: reply = api_mutate(state, request, context); break;
      case Route::Logout: reply = api_logout(state, request, context); break;
      case Route::Options:
      case Route::Static:
      case Route::NotAllowed:
        break;
    }
    } catch (const std::exception& e) {
      reply = {500, Json({{"ok", false}, {"erreur", std::string("Erreur interne de l'hôte : ") + e.what()}})
                        .dump(-1, ' ', false, Json::error_handler_t::replace)};
    }
    if (state.state_changes != changes_before && state.deferred_writes) durable_at = state.state_changes;
  }
  if (durable_at && lan.writer != nullptr) lan.writer->request(*durable_at);
  // A sign-out is answered as prepared: its revocation holds in memory whatever the disk says.
  const std::string_view subject = route == Route::Mutate ? "modification" : route == Route::Login ? "connexion" : "";
  return {std::make_shared<const std::string>(serialize_response(reply.status, k_json_type, reply.body)), durable_at,
          subject};
}

}  // namespace ovelune::lan
