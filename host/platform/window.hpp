#pragma once

#include "app/asset_table.hpp"
#include "app/command_registry.hpp"

namespace ovelune::platform {

struct WindowOptions {
  // Allow a WebDriver session to drive the window (tests only; off unless asked on the command line).
  bool automation = false;
};

/// Must run before anything starts the GUI toolkit: closes the remote inspector unless automation is on.
void prepare_environment(const WindowOptions& options);

/// Opens the window on the web client and runs the event loop until it closes.
/// Returns the process exit code; a start failure is reported on standard error by the caller.
int run_window(const app::AssetTable& assets, const app::CommandRegistry& registry, const WindowOptions& options);

}  // namespace ovelune::platform
