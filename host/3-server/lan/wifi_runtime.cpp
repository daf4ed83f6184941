#include "lan/wifi_runtime.hpp"

#include "lan/commands.hpp"

namespace ovelune::lan {

WifiRuntime::WifiRuntime() {
  lan_state->state_root = lan::default_state_root();
  state_writer = std::make_shared<lan::StateWriter>(lan_mutex, lan_state);
}

// The serving loop goes first; the writer then finishes the writes its answers asked for.
WifiRuntime::~WifiRuntime() {
  stop();
  state_writer.reset();
}

void WifiRuntime::stop() {
  running->store(false);
  const std::lock_guard lock(server_mutex);
  if (server) {
    server->abort_and_join();
    server.reset();
  }
}

}  // namespace ovelune::lan
