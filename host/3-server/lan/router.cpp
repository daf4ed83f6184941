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

std::span<const ApiRoute> api_routes() {
  static constexpr ApiRoute k_routes[] = {
      {"GET", "/api/wifi/info", [](LanState& state, const Request&, const ApiContext&) { return api_info(state); }, "",
       info_wire},
      {"GET", "/api/wifi/salt", api_salt, ""},
      {"GET", "/api/wifi/snapshot", api_snapshot, ""},
      {"POST", "/api/wifi/rejoindre", api_join, ""},
      {"POST", "/api/wifi/login", api_login, "connexion"},
      {"POST", "/api/wifi/mutate", api_mutate, "modification"},
      {"POST", "/api/wifi/logout", api_logout, ""},
  };
  return k_routes;
}

const ApiRoute* find_api_route(std::string_view method, std::string_view path) {
  for (const ApiRoute& route : api_routes()) {
    if (route.method == method && route.path == path) return &route;
  }
  return nullptr;
}

Wire answer(const Request& request, LanAccess lan, StaticSite& site, const ApiContext& context) {
  return answer_request(request, lan, site, context).wire;
}

Answer answer_request(const Request& request, LanAccess lan, StaticSite& site, const ApiContext& context) {
  if (request.method == "OPTIONS") {
    static const Wire wire = make_wire(204, k_text_type, "");
    return {wire, std::nullopt, {}};
  }
  const ApiRoute* route = find_api_route(request.method, request.path);
  if (route == nullptr) {
    if (request.method == "GET" || request.method == "HEAD") return {site.serve(request.path), std::nullopt, {}};
    static const Wire wire = make_wire(405, k_text_type, "Method Not Allowed");
    return {wire, std::nullopt, {}};
  }
  if (route->memo != nullptr) {
    const std::lock_guard lock(lan.mutex);
    try {
      return {route->memo(lan.state), std::nullopt, {}};
    } catch (const std::exception&) {
      // built again below, where a failure becomes one refused request
    }
  }
  ApiReply reply;
  std::optional<std::uint64_t> durable_at;
  {
    // The answer is built under the lock; it is written after the lock is released, so that a
    // client slow to read its answer cannot hold every other request and command back.
    const std::lock_guard lock(lan.mutex);
    LanState& state = lan.state;
    const std::uint64_t changes_before = state.state_changes;
    // Nothing may escape into the serving loop: an unexpected failure is one refused request.
    try {
      reply = route->handle(state, request, context);
    } catch (const std::exception& e) {
      reply = {500, Json({{"ok", false}, {"erreur", std::string("Erreur interne de l'hôte : ") + e.what()}})
                        .dump(-1, ' ', false, Json::error_handler_t::replace)};
    }
    if (state.state_changes != changes_before && state.deferred_writes) durable_at = state.state_changes;
  }
  if (durable_at && lan.writer != nullptr) lan.writer->request(*durable_at);
  // A sign-out is answered as prepared: its revocation holds in memory whatever the disk says.
  return {std::make_shared<const std::string>(serialize_response(reply.status, k_json_type, reply.body)), durable_at,
          route->refusal_subject};
}

}  // namespace ovelune::lan
