#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/result.hpp"

namespace ovelune::platform {

/// Replaces `path` with `content` so that a crash leaves either the old or the new file, never a torn one:
/// a temporary file in the same folder, flushed to disk, renamed over the old one, then the folder flushed.
/// Missing folders are created; the folders made and the file are readable by their owner only.
Statut write_file_atomically(const std::filesystem::path& path, std::string_view content);

/// Removes the temporary files that write_file_atomically leaves beside `path` when the process dies
/// mid-write. Only names of that exact form are touched.
void remove_leftover_temporaries(const std::filesystem::path& path);

/// The whole content of a regular file of at most `max_bytes`, or nothing.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace ovelune::platform
