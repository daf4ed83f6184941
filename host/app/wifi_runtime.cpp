/*
 * Sets the default state root on construction and stops the server on destruction.
 */
#include "app/wifi_runtime.hpp"

#include "lan/commands.hpp"

namespace ovelune::app {

WifiRuntime::WifiRuntime() { lan_state->state_root = lan::default_state_root(); }

WifiRuntime::~WifiRuntime() { stop(); }

void WifiRuntime::stop() {
  running->store(false);
  const std::lock_guard lock(server_mutex);
  // A second stop finds no server and only clears the flag.
  if (server) {
    server->abort_and_join();
    server.reset();
  }
}

}  // namespace ovelune::app
