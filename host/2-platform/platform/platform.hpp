#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"

// The operating-system facilities the host needs. One implementation per OS lives under platform/<os>/.
namespace ovelune::platform {

/// Value of an environment variable, or nothing when unset.
std::optional<std::string> environment(const char* name);

/// The user's own documents folder as the desktop names it, or nothing when it cannot be told.
std::optional<std::filesystem::path> user_documents_folder();

/// The user's temporary folder.
std::filesystem::path temporary_folder();

/// Where per-user application data lives (the web view's storage, for instance).
std::filesystem::path user_data_folder();

/// Hands a file path or a URL to the user's default application, without a shell, without waiting.
/// The error is the system's own text; a target holding a NUL character is refused, never cut.
Result<Rien> open_with_default_application(const std::string& target);

/// A stable identifier of this machine, or nothing when none can be read.
std::optional<std::string> machine_identifier();

/// Readies the standard streams for the console's byte-exact JSON lines (binary mode where the system
/// has a text mode; the parent's console where a windowed program has none).
void prepare_standard_streams();

/// Hands memory that the allocator keeps free back to the system (after large buffers were released).
void release_free_memory();

}  // namespace ovelune::platform
