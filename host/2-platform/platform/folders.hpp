#pragma once

#include <filesystem>

namespace ovelune::platform {

/// The folder under which the application's documents go: core::choose_base_folder over this machine's
/// environment and folders.
std::filesystem::path base_folder();

}  // namespace ovelune::platform
