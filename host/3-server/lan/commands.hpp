#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/asset_table.hpp"
#include "core/command_registry.hpp"
#include "lan/wifi_runtime.hpp"

namespace ovelune::lan {

/// Ports tried in order for a requested port (0 means 47820): at most ten, never 65535 or above.
std::vector<std::uint16_t> candidate_ports(std::uint16_t requested);

/// An address worth showing to users: IPv4, not 0.0.0.0, not loopback, not link-local.
bool usable_lan_address(std::string_view dotted);

/// The address that phones should open: the first usable local address towards the probe routes.
std::string discover_lan_address();

/// demarrer_serveur_wifi: applies the snapshot, binds, starts the serving thread; the status text.
Result<std::string> start_server(lan::WifiRuntime& runtime, const core::AssetTable& assets, std::uint16_t port,
                                 std::string_view snapshot_json);
/// arreter_serveur_wifi: clears the running flag and wakes the loop; never fails.
void stop_server(lan::WifiRuntime& runtime);
std::string server_status(lan::WifiRuntime& runtime);
Result<std::string> update_snapshot(lan::WifiRuntime& runtime, std::string_view snapshot_json);
std::string pull(lan::WifiRuntime& runtime);
/// confirmer_mutations_wifi: the principal device stored these changes; answered once they are gone durably.
Result<std::string> confirm(lan::WifiRuntime& runtime, const std::vector<std::string>& op_uuids);
/// At the process's start: the durable state and the pending changes, before any command.
void restore_state(lan::WifiRuntime& runtime);
void revoke_session(lan::WifiRuntime& runtime, std::string_view token);

/// Registers the LAN commands with their argument checks.
Statut register_lan_commands(core::CommandRegistry& registry, lan::WifiRuntime& runtime,
                             const core::AssetTable& assets);

/// Where the state file's folder lives: LOCALAPPDATA, or the user's data folder where that variable is unknown.
std::filesystem::path default_state_root();

}  // namespace ovelune::lan
