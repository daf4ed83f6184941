#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lan/http_request.hpp"
#include "lan/lan_state.hpp"

namespace ovelune::lan {

/// An API answer: a status and its JSON body text.
struct ApiReply {
  int status = 200;
  std::string body;
};

/// What a route needs besides the request and the state: the clock and the caller's address.
struct ApiContext {
  std::uint64_t now_ms = 0;
  std::string peer_address;
};

/// The seven collaboration routes. Each runs with the LAN state lock held by the caller.
ApiReply api_info(const LanState& state);
/// The organisation's name shown by the server information: `nomOrganisme`, or "Mon Entreprise".
std::string_view structure_name(const LanState& state);
ApiReply api_salt(LanState& state, const Request& request, const ApiContext& context);
ApiReply api_join(LanState& state, const Request& request, const ApiContext& context);
ApiReply api_login(LanState& state, const Request& request, const ApiContext& context);
ApiReply api_snapshot(LanState& state, const Request& request, const ApiContext& context);
ApiReply api_mutate(LanState& state, const Request& request, const ApiContext& context);
ApiReply api_logout(LanState& state, const Request& request, const ApiContext& context);

/// 64 lowercase hexadecimal digits from 32 bytes of the system's cryptographic random source.
std::string new_session_token();

/// First "identifiant" pair of a query, percent-decoded ("+" is a space), trimmed and lower-cased.
std::string query_identifier(std::string_view query);

}  // namespace ovelune::lan
