#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/asset_table.hpp"
#include "core/result.hpp"
#include "lan/lan_state.hpp"
#include "lan/state_writer.hpp"
#include "platform/net.hpp"

namespace ovelune::lan {

/// Limits that keep idle, slow or numerous clients from exhausting the server.
struct ServerLimits {
  // Open at once. When the table is full, a connection still receiving its request makes room for
  // a new one: a slow header sender first, then the slowest body, those that just began last
  // (detail::gives_way_before); with none, new ones wait in the system's backlog.
  std::size_t max_connections = 512;
  // Open at once from one source address; one device never needs more, and a flood from a few
  // addresses cannot fill the table.
  std::size_t max_connections_per_address = 32;
  // Bodies being received, counted by their declared length: beyond it the largest pending body
  // is answered 503, so that small requests always get through and memory stays bounded.
  std::uint64_t body_budget_bytes = 64ULL << 20;
  std::uint64_t io_timeout_ms = 5000;    // per read and per write
  std::uint64_t header_deadline_ms = 10'000;  // for the whole header block
  // The body may take as long as at this rate, on top of the header block's time. A phone on a
  // weak Wi-Fi link still carries about 1 Mbit/s, so the largest body (4 MiB) takes it some 34 s
  // of the 138 s it is given; a small request gets hardly more than the 10 s of its headers, so a
  // client trickling its body holds a place only that long.
  std::uint64_t body_min_bytes_per_s = 32 * 1024;
  std::uint64_t linger_ms = 1000;  // reading what the peer still sends after our answer

  /// When a request accepted at `accepted_ms` and announcing `content_length` body bytes must have
  /// arrived whole; past it, it is answered 408 and closed.
  [[nodiscard]] constexpr std::uint64_t request_deadline_ms(std::uint64_t accepted_ms,
                                                            std::uint64_t content_length) const {
    const std::uint64_t rate = body_min_bytes_per_s == 0 ? 1 : body_min_bytes_per_s;
    // content_length is capped at 4 MiB by the parser: the product cannot overflow.
    return accepted_ms + header_deadline_ms + (content_length * 1000 + rate - 1) / rate;
  }
};

/// The answer to a request whose body does not fit the budget of bodies in flight.
inline constexpr std::string_view k_busy_message =
    "Serveur occupé : trop de données en cours de réception. Réessayez dans un instant.";

/// The answer to a request that did not arrive whole within its deadline.
inline constexpr std::string_view k_request_timeout_message =
    "Délai dépassé : la requête est arrivée trop lentement. Réessayez.";

/// What the serving thread shares with the host commands.
struct ServerShared {
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<std::mutex> lan_mutex;
  std::shared_ptr<LanState> lan_state;  // guarded by *lan_mutex
  const core::AssetTable* assets = nullptr;
  /// Writes the state file; answers that changed it wait for its completed writes. Without one,
  /// routes write in place.
  std::shared_ptr<StateWriter> writer;
};

/// One thread that accepts and serves every connection with non-blocking sockets: one request per
/// connection, each answer followed by closing the connection.
class ServerLoop {
 public:
  ServerLoop(ServerShared shared, ServerLimits limits);
  ~ServerLoop();
  ServerLoop(const ServerLoop&) = delete;
  ServerLoop& operator=(const ServerLoop&) = delete;

  /// Starts serving on a bound, non-blocking listener. The running flag must already be true.
  Statut launch(platform::Socket listener);

  /// Wakes the loop so that it sees a cleared running flag at once: it closes the listener,
  /// drops connections still waiting for their request and lets answers in progress finish.
  void wake();

  /// The same for this loop only, whatever the shared flag says (a new start may set it again).
  void stop();

  /// Drops every connection at once and waits for the thread (process exit).
  void abort_and_join();

  /// Waits for the thread after the running flag has been cleared.
  void join();

 private:
  void run(platform::Socket listener);

  ServerShared shared_;
  ServerLimits limits_;
  std::unique_ptr<platform::Poller> poller_;
  std::shared_ptr<DurableAnswers> answers_ = std::make_shared<DurableAnswers>();
  std::atomic<bool> stop_{false};
  std::atomic<bool> abort_{false};
  std::thread thread_;
};

}  // namespace ovelune::lan
