#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ovelune::app {

enum class Mode { Window, Console, Version, Help };

struct CommandLine {
  Mode mode = Mode::Window;
  // Allow a WebDriver session to drive the window (tests only).
  bool automation = false;
};

/// Exit status for a command line that cannot be understood.
inline constexpr int k_usage_error = 2;

/// Reads the arguments that follow the program name. `--help` and `--version` win over the rest,
/// so that they answer even next to a mistake; any other unknown word is refused.
Result<CommandLine> parse_command_line(std::span<const std::string_view> args);

/// Short French help for `--help`, ending with a newline.
std::string help_text();

/// One line for `--version`: the product name and its version.
std::string version_text();

}  // namespace ovelune::app
