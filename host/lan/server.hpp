#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "app/asset_table.hpp"
#include "app/result.hpp"
#include "lan/lan_state.hpp"
#include "platform/net.hpp"

namespace ovelune::lan {

/// Limits that keep idle, slow or numerous clients from exhausting the server.
struct ServerLimits {
  std::size_t max_connections = 512;     // open at once; more wait in the system's backlog
  std::uint64_t io_timeout_ms = 5000;    // per read and per write
  std::uint64_t header_deadline_ms = 10'000;  // for the whole header block
  std::uint64_t linger_ms = 1000;        // reading what the peer still sends after our answer
};

/// What the serving thread shares with the host commands.
struct ServerShared {
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<std::mutex> lan_mutex;
  std::shared_ptr<LanState> lan_state;  // guarded by *lan_mutex
  const app::AssetTable* assets = nullptr;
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
  std::atomic<bool> stop_{false};
  std::atomic<bool> abort_{false};
  std::thread thread_;
};

}  // namespace ovelune::lan
