#pragma once

#include <functional>
#include <istream>
#include <ostream>

#include "app/command_registry.hpp"

namespace ovelune::app {

/// Headless mode: one JSON request per input line, one JSON answer per output line, in order.
/// Returns when the input ends; the caller then stops whatever the commands started.
void run_console(const CommandRegistry& registry, std::istream& in, std::ostream& out);

}  // namespace ovelune::app
