#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "lan/lan_state.hpp"
#include "lan/server.hpp"

namespace ovelune::lan {

/// Created once before the window opens and handed to every host command and to the LAN server.
struct WifiRuntime {
  WifiRuntime();
  ~WifiRuntime();
  WifiRuntime(const WifiRuntime&) = delete;
  WifiRuntime& operator=(const WifiRuntime&) = delete;

  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::mutex> lan_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<lan::LanState> lan_state = std::make_shared<lan::LanState>();  // guarded by *lan_mutex
  /// Writes the state file on its own thread, so that serving never waits for the disk.
  std::shared_ptr<lan::StateWriter> state_writer;

  /// Serialises starts and stops of the serving thread (never held together with lan_mutex by a route).
  std::mutex server_mutex;
  std::unique_ptr<lan::ServerLoop> server;  // guarded by server_mutex; the loop of the last start
  /// Where the listener binds: every interface; tests use the loopback only.
  std::string bind_address = "0.0.0.0";  // guarded by server_mutex
  lan::ServerLimits limits;              // guarded by server_mutex

  /// Stops the server and waits for its thread, dropping connections (end of the process).
  void stop();
};

}  // namespace ovelune::lan
