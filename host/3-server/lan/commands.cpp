/*
 * Drives the local Wi-Fi collaboration server from host commands. It picks a port and a LAN
 * address, starts or wakes the ServerLoop, and forwards snapshots, pulls, confirmations and
 * revocations to the shared LanState. Every access to that state takes runtime.lan_mutex, while
 * runtime.server_mutex guards the loop object itself. Changes meant for disk are noted under the
 * state lock and then awaited through the state writer once that lock is released, so a command
 * answers only after they are durable or have failed. register_lan_commands binds these functions
 * to named commands that hold pointers to the runtime and the asset table.
 */
#include "lan/commands.hpp"

#include <array>
#include <chrono>
#include <optional>

#include "core/json_reader.hpp"
#include "core/paths.hpp"
#include "platform/net.hpp"
#include "platform/platform.hpp"

namespace ovelune::lan {
namespace {

// Compact output with no indentation; invalid UTF-8 is replaced rather than throwing, so a status
// never fails to serialise.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::uint64_t wall_ms() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // A clock set before the epoch gives a negative count, which is clamped to 0 instead of wrapping
  // to a huge unsigned value.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

/// Routers of the usual home, hotspot and office networks, then a public resolver: connecting a UDP
/// socket towards each only asks the routing table which local address would be used.
constexpr std::array<std::string_view, 7> k_probe_addresses = {
    "192.168.1.1", "192.168.0.1", "192.168.137.1", "192.168.43.1", "10.0.0.1", "172.16.0.1", "8.8.8.8"};

}  // namespace

std::vector<std::uint16_t> candidate_ports(std::uint16_t requested) {
  // Port 0 means "use the default": the ten ports from k_default_port onward are tried in order.
  const unsigned first = requested == 0 ? k_default_port : requested;
  // The end is exclusive and capped, so a request of 65530 yields 65530 to 65534 only.
  const unsigned end = std::min(first + 10U, 65535U);
  std::vector<std::uint16_t> ports;
  for (unsigned p = first; p < end; ++p) ports.push_back(static_cast<std::uint16_t>(p));
  return ports;
}

bool usable_lan_address(std::string_view dotted) {
  unsigned parts[4] = {};
  int count = 0;
  std::size_t i = 0;
  while (count < 4) {
    unsigned value = 0;
    std::size_t digits = 0;
    // At most four digits per part are read, so that "0255" still parses as 255 while a longer run
    // fails at the next separator check.
    while (i < dotted.size() && dotted[i] >= '0' && dotted[i] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(dotted[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || value > 255) return false;
    parts[count++] = value;
    if (count < 4) {
      if (i >= dotted.size() || dotted[i] != '.') return false;
      ++i;
    }
  }
  if (i != dotted.size()) return false;
  // The unspecified address, loopback 127.x and link-local 169.254.x cannot be reached by other
  // machines, so they are refused.
  if (parts[0] == 0 && parts[1] == 0 && parts[2] == 0 && parts[3] == 0) return false;
  if (parts[0] == 127) return false;
  if (parts[0] == 169 && parts[1] == 254) return false;
  return true;
}

std::string discover_lan_address() {
  for (const std::string_view probe : k_probe_addresses) {
    const auto local = platform::udp_route_local_address(probe, 80);
    if (local && usable_lan_address(*local)) return *local;
  }
  // With no usable route, the loopback address is reported so that the server still runs for this
  // machine alone.
  return "127.0.0.1";
}

std::filesystem::path default_state_root() {
  // A set but empty variable is treated as unset and falls through to the platform's user data
  // folder.
  if (auto appdata = platform::environment("LOCALAPPDATA"); appdata && !appdata->empty())
    return core::path_from_utf8(*appdata);
  return platform::user_data_folder();
}

namespace {

/// Waits until a write covers `change`: nothing when it is durable, else the system's failure text.
std::optional<std::string> await_write(lan::WifiRuntime& runtime, std::uint64_t change) {
  // Without a writer nothing is pending, which counts as success.
  if (!runtime.state_writer) return std::nullopt;
  runtime.state_writer->request(change);
  runtime.state_writer->wait_for(change);
  return runtime.state_writer->failure_of(change);
}

/// Reads the durable state of the folder in use unless it was read already, and writes it back
/// whole when reading found it damaged or merged another folder.
void load_state(lan::WifiRuntime& runtime) {
  std::uint64_t change = 0;
  {
    const std::lock_guard lock(*runtime.lan_mutex);
    LanState& state = *runtime.lan_state;
    // A false result means there is nothing to write back, so no write is requested or awaited.
    if (!load_durable_state(state, wall_ms())) return;
    note_change(state, {});
    (void)write_noted_changes(state);
    // The change number is taken under the lock; the wait happens after it is released, so routes
    // that need the state are not blocked during disk work.
    change = state.state_changes;
  }
  (void)await_write(runtime, change);  // a failure is reported in the status; the next write tries again
}

}  // namespace

void restore_state(lan::WifiRuntime& runtime) { load_state(runtime); }

Result<std::string> start_server(lan::WifiRuntime& runtime, const core::AssetTable& assets, std::uint16_t port,
                                 std::string_view snapshot_json) {
  // A snapshot text that does not parse is ignored and the server starts from the state already
  // held.
  Json snapshot = core::read_json_or_discarded(snapshot_json);
  if (!snapshot.is_discarded()) {
    const std::lock_guard lock(*runtime.lan_mutex);
    apply_snapshot(*runtime.lan_state, std::move(snapshot));
  }
  // Whatever the snapshot: without it, revision, sessions and pending changes would start afresh.
  load_state(runtime);

  const std::lock_guard server_lock(runtime.server_mutex);
  // A second start while running still applies the snapshot and loads state above, then only
  // reports the current status.
  if (runtime.running->load()) {
    const std::lock_guard lock(*runtime.lan_mutex);
    return dump(status_json(*runtime.lan_state, true, wall_ms()));
  }
  // A previous loop may still be finishing its last answers: it must be gone before a new one runs.
  if (runtime.server) {
    runtime.server->stop();
    runtime.server->join();
    runtime.server.reset();
  }

  std::optional<platform::Socket> listener;
  for (const std::uint16_t candidate : candidate_ports(port)) {
    Result<platform::Socket> bound = platform::tcp_listen(runtime.bind_address, candidate);
    if (bound) {
      listener = std::move(bound).value();
      break;
    }
  }
  if (!listener) {
    // Port 0 lets the system choose any free port; the port actually bound is read back just
    // below.
    Result<platform::Socket> bound = platform::tcp_listen(runtime.bind_address, 0);
    if (!bound) return echec("Impossible d'ouvrir le port Wi-Fi local : " + bound.erreur());
    listener = std::move(bound).value();
  }
  const Result<std::uint16_t> bound_port = platform::local_port(*listener);
  if (!bound_port) return echec("Adresse locale indisponible : " + bound_port.erreur());
  if (Statut nonblocking = platform::set_nonblocking(*listener); !nonblocking) {
    return echec("Configuration socket impossible : " + nonblocking.erreur());
  }
  // Discovery probes run before taking the state lock, so routes are not held up by network calls.
  const std::string ip = discover_lan_address();
  {
    const std::lock_guard lock(*runtime.lan_mutex);
    runtime.lan_state->ip = ip;
    runtime.lan_state->port = bound_port.value();
  }

  // Set before launch so that the new loop does not start in a stopped state; cleared again if
  // launch fails, so the status reports it inactive.
  runtime.running->store(true);
  auto loop = std::make_unique<ServerLoop>(
      ServerShared{runtime.running, runtime.lan_mutex, runtime.lan_state, &assets, runtime.state_writer},
      runtime.limits);
  if (Statut launched = loop->launch(std::move(*listener)); !launched) {
    runtime.running->store(false);
    return echec("Configuration socket impossible : " + launched.erreur());
  }
  runtime.server = std::move(loop);

  const std::lock_guard lock(*runtime.lan_mutex);
  return dump(status_json(*runtime.lan_state, true, wall_ms()));
}

void stop_server(lan::WifiRuntime& runtime) {
  runtime.running->store(false);
  // Only wakes the loop so that it closes its listener now rather than at its next deadline.
  const std::lock_guard server_lock(runtime.server_mutex);
  // The server mutex keeps this from racing with start_server, which stops, joins and replaces
  // runtime.server under the same lock.
  if (runtime.server) runtime.server->wake();
}

std::string server_status(lan::WifiRuntime& runtime) {
  // Read before locking the state; the flag is atomic and needs no lock of its own.
  const bool active = runtime.running->load();
  const std::lock_guard lock(*runtime.lan_mutex);
  return dump(status_json(*runtime.lan_state, active, wall_ms()));
}

Result<std::string> update_snapshot(lan::WifiRuntime& runtime, std::string_view snapshot_json) {
  {
    const std::lock_guard lock(*runtime.lan_mutex);
    // A snapshot identical to the remembered one skips reparsing and reapplying, and answers with
    // the current revision.
    if (reapply_same_snapshot(*runtime.lan_state, snapshot_json)) {
      return dump({{"ok", true}, {"revision", runtime.lan_state->revision}});
    }
  }
  // Parsing happens outside the lock, so a large snapshot does not stall routes that hold it.
  Result<Json> snapshot = core::read_json(snapshot_json);
  if (!snapshot) return echec("Snapshot JSON invalide : " + snapshot.erreur());
  Json& parsed = snapshot.value();
  const std::lock_guard lock(*runtime.lan_mutex);
  // The tables and markers move into the state; the memo keeps only the other members anyway.
  apply_snapshot(*runtime.lan_state, std::move(parsed));
  remember_snapshot(*runtime.lan_state, snapshot_json, parsed);
  return dump({{"ok", true}, {"revision", runtime.lan_state->revision}});
}

std::string pull(lan::WifiRuntime& runtime) {
  const std::lock_guard lock(*runtime.lan_mutex);
  return dump(pull_mutations(*runtime.lan_state, wall_ms()));
}

Result<std::string> confirm(lan::WifiRuntime& runtime, const std::vector<std::string>& op_uuids) {
  std::uint64_t change = 0;
  {
    const std::lock_guard lock(*runtime.lan_mutex);
    LanState& state = *runtime.lan_state;
    // Only when confirmation changed something is a write noted; otherwise change stays 0 and no
    // wait follows.
    if (confirm_mutations(state, op_uuids)) {
      if (!write_noted_changes(state)) {
        // The failure of noting the write is returned at once, without waiting on the writer.
        return echec(storage_failure_message(state.durability.failure, "confirmation"));
      }
      change = state.state_changes;
    }
  }
  // Answered once the confirmed changes are gone from the disk too.
  if (change != 0) {
    if (const auto failure = await_write(runtime, change)) return echec(storage_failure_message(*failure, "confirmation"));
  }
  const std::lock_guard lock(*runtime.lan_mutex);
  // Reports how many mutations remain pending after this confirmation.
  return dump({{"ok", true}, {"restantes", pending_count(*runtime.lan_state)}});
}

void revoke_session(lan::WifiRuntime& runtime, std::string_view token) {
  std::uint64_t change = 0;
  {
    const std::lock_guard lock(*runtime.lan_mutex);
    // An unknown or already revoked token changes nothing, so nothing is written or awaited.
    if (!revoke_token(*runtime.lan_state, token)) return;
    write_state_file(*runtime.lan_state, wall_ms());
    change = runtime.lan_state->state_changes;
  }
  // The command answers once the revocation is on disk, as when it wrote the file itself; should the
  // write fail, the revocation still holds in memory and the status reports the failure.
  (void)await_write(runtime, change);
}

Statut register_lan_commands(core::CommandRegistry& registry, lan::WifiRuntime& runtime,
                             const core::AssetTable& assets) {
  using core::CommandOutput;
  using core::JsonKind;
  // The commands keep raw pointers, so the runtime and the asset table must outlive the registry's
  // use of them.
  auto* rt = &runtime;
  const auto* table = &assets;
  std::vector<core::CommandDefinition> definitions;
  definitions.push_back({"demarrer_serveur_wifi",
                   {{"port", JsonKind::Integer, 0, 65535}, {"snapshotJson", JsonKind::String}},
                   [rt, table](const Json& a) -> Result<CommandOutput> {
                     // The declared range 0 to 65535 makes the conversion to a 16-bit port exact;
                     // 0 picks the default port range.
                     Result<std::string> status = start_server(*rt, *table, a["port"].get<std::uint16_t>(),
                                                               a["snapshotJson"].get<std::string>());
                     if (!status) return echec(status.erreur());
                     return CommandOutput{std::move(status).value()};
                   }});
  definitions.push_back({"arreter_serveur_wifi", {}, [rt](const Json&) -> Result<CommandOutput> {
                     stop_server(*rt);
                     return CommandOutput{};
                   }});
  definitions.push_back({"etat_serveur_wifi", {}, [rt](const Json&) -> Result<CommandOutput> {
                     return CommandOutput{server_status(*rt)};
                   }});
  definitions.push_back({"maj_snapshot_wifi",
                   {{.name = "snapshotJson", .kind = JsonKind::String, .repeated = true}},
                   [rt](const Json& a) -> Result<CommandOutput> {
                     Result<std::string> answer =
                         update_snapshot(*rt, a["snapshotJson"].get_ref<const std::string&>());
                     if (!answer) return echec(answer.erreur());
                     return CommandOutput{std::move(answer).value()};
                   }});
  definitions.push_back({"tirer_mutations_wifi", {}, [rt](const Json&) -> Result<CommandOutput> {
                     return CommandOutput{pull(*rt)};
                   }});
  definitions.push_back({"confirmer_mutations_wifi",
                   {{.name = "opUuids", .kind = JsonKind::TextList, .max = 10'000, .max_characters = 200}},
                   [rt](const Json& a) -> Result<CommandOutput> {
                     std::vector<std::string> ops;
                     // Each element is read as a string, relying on the declared text-list kind
                     // having been checked before this handler runs.
                     for (const Json& op : a["opUuids"]) ops.push_back(op.get<std::string>());
                     Result<std::string> answer = confirm(*rt, ops);
                     if (!answer) return echec(answer.erreur());
                     return CommandOutput{std::move(answer).value()};
                   }});
  definitions.push_back({"revoquer_session_wifi",
                   {{"token", JsonKind::String}},
                   [rt](const Json& a) -> Result<CommandOutput> {
                     revoke_session(*rt, a["token"].get<std::string>());
                     return CommandOutput{};
                   }});
  for (core::CommandDefinition& definition : definitions) {
    // Stops at the first definition the registry rejects and returns its failure; the definitions
    // after it are not added.
    if (Statut added = registry.add(std::move(definition)); !added) return added;
  }
  return Rien{};
}

}  // namespace ovelune::lan
