#include <cstring>
#include <iostream>
#include <string_view>

#include "app/asset_table.hpp"
#include "app/command_registry.hpp"
#include "app/console.hpp"
#include "app/identity.hpp"
#include "app/wifi_runtime.hpp"
#include "commands/file_commands.hpp"
#include "lan/commands.hpp"
#include "platform/window.hpp"

namespace {

struct Options {
  bool console = false;
  bool automation = false;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    if (arg == "--console") options.console = true;
    if (arg == "--automation") options.automation = true;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ovelune;
  const Options options = parse_options(argc, argv);
  const platform::WindowOptions window_options{options.automation};
  // Before anything else can read the environment or start the toolkit.
  if (!options.console) platform::prepare_environment(window_options);

  // The asset table outlives the runtime, whose server threads read it until they are joined.
  static const app::AssetTable assets(app::embedded_assets());
  app::WifiRuntime runtime;
  app::CommandRegistry registry;
  for (Statut registered : {commands::register_file_commands(registry),
                            lan::register_lan_commands(registry, runtime, assets)}) {
    if (!registered) {
      std::cerr << app::k_startup_failure << " : " << registered.erreur() << '\n';
      return 1;
    }
  }

  if (options.console) {
    // Before any use of the standard streams: unsynchronised, std::cin reads in blocks.
    std::ios::sync_with_stdio(false);
    app::run_console(registry, std::cin, std::cout);
    runtime.stop();
    return 0;
  }

  const int code = platform::run_window(assets, registry, window_options);
  runtime.stop();
  if (code != 0) std::cerr << app::k_startup_failure << '\n';
  return code;
}
