#include <iostream>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"
#include "app/console.hpp"
#include "commands/file_commands.hpp"
#include "core/asset_table.hpp"
#include "core/command_registry.hpp"
#include "core/identity.hpp"
#include "lan/commands.hpp"
#include "lan/wifi_runtime.hpp"
#include "platform/platform.hpp"
#include "platform/window.hpp"

int main(int argc, char** argv) {
  using namespace ovelune;
  std::vector<std::string_view> args(argv + 1, argv + argc);  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  const Result<app::CommandLine> parsed = app::parse_command_line(args);
  const bool console_mode = !parsed || parsed.value().mode != app::Mode::Window;
  if (console_mode) platform::prepare_standard_streams();
  if (!parsed) {
    std::cerr << "ovelune : " << parsed.erreur() << "\nPour l'aide : ovelune --help\n";
    return app::k_usage_error;
  }
  const app::CommandLine& options = parsed.value();
  switch (options.mode) {
    case app::Mode::Help:
      std::cout << app::help_text();
      return 0;
    case app::Mode::Version:
      std::cout << app::version_text();
      return 0;
    case app::Mode::Window:
    case app::Mode::Console:
      break;
  }
  const bool console = options.mode == app::Mode::Console;
  const platform::WindowOptions window_options{options.automation};
  // Before anything else can read the environment or start the toolkit.
  if (!console) platform::prepare_environment(window_options);

  // The asset table outlives the runtime, whose server threads read it until they are joined.
  static const core::AssetTable assets(core::embedded_assets());
  lan::WifiRuntime runtime;
  core::CommandRegistry registry;
  for (Statut registered : {commands::register_file_commands(registry),
                            lan::register_lan_commands(registry, runtime, assets)}) {
    if (!registered) {
      std::cerr << core::k_startup_failure << " : " << registered.erreur() << '\n';
      return 1;
    }
  }

  // Changes accepted before the last exit reach the principal device at its first pull, server started or not.
  lan::restore_state(runtime);

  if (console) {
    // Before any use of the standard streams: unsynchronised, std::cin reads in blocks.
    std::ios::sync_with_stdio(false);
    app::run_console(registry, std::cin, std::cout);
    runtime.stop();
    return 0;
  }

  const int code = platform::run_window(assets, registry, window_options);
  runtime.stop();
  if (code != 0) std::cerr << core::k_startup_failure << '\n';
  return code;
}
