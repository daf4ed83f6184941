#pragma once

#include "core/asset_table.hpp"
#include "core/command_registry.hpp"

namespace ovelune::platform {

struct WindowOptions {
  // Allow a WebDriver session to drive the window (tests only; off unless asked on the command line).
  bool automation = false;
};

/// Must run before anything starts the GUI toolkit: closes the remote inspector unless automation is on.
void prepare_environment(const WindowOptions& options);

/// Opens the window on the web client and runs the event loop until it closes; the page's bridge calls
/// `commands`, which must outlive the window's command threads (the whole process).
/// Returns the process exit code; a start failure is reported on standard error by the caller.
int run_window(const core::AssetTable& assets, const core::CommandDispatcher& commands, const WindowOptions& options);

}  // namespace ovelune::platform
