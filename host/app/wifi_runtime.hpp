#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace ovelune::app {

/// State of the LAN server, shared by the host commands and the server's threads.
struct LanState {};

/// Created once before the window opens and handed to every host command and to the LAN server.
struct WifiRuntime {
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::mutex> lan_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<LanState> lan_state = std::make_shared<LanState>();  // guarded by *lan_mutex

  /// Stops whatever the commands started (the console calls it at the end of its input).
  void stop() { running->store(false); }
};

}  // namespace ovelune::app
