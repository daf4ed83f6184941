#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ovelune::platform {

/// Replaces `path` with `content` so that a crash leaves either the old or the new file, never a torn one:
/// a temporary file in the same folder, flushed to disk, renamed over the old one, then the folder flushed.
/// Missing folders are created; the folders made and the file are readable by their owner only.
Statut write_file_atomically(const std::filesystem::path& path, std::string_view content);

/// Replaces one file again and again, each replacement as durable and atomic as write_file_atomically's,
/// for readers too, without freeing and allocating a file each time: the written temporary file and the
/// file exchange names, and the replaced file is overwritten by the next replacement unless someone
/// still has it open. Where the file system cannot do that, the temporary file is renamed over.
class FileReplacer {
 public:
  explicit FileReplacer(std::filesystem::path path);
  /// Lets go of everything and removes the temporary file.
  ~FileReplacer();
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const;

  /// Durable once it returns successfully. A failure before the move into place leaves the old file.
  Statut replace(std::string_view content);

  /// The deferred work, once the caller has acted on the replacement: opens the next temporary file.
  /// Failures here are retried by the next replace(), which reports them.
  void settle();

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

/// Appends to one file durably: an append is on disk, content and size, once it returns. A failed
/// append is cut off again, so that the next one follows the last whole one. Missing folders are made.
class FileAppender {
 public:
  explicit FileAppender(std::filesystem::path path);
  ~FileAppender();
  FileAppender(const FileAppender&) = delete;
  FileAppender& operator=(const FileAppender&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  Statut append(std::string_view content);
  /// Cuts off what the last successful append added (the write it belonged to failed further on).
  Statut take_back_last();
  /// Lets go of the file, which is about to be replaced under its name; the next append opens it again.
  void close();

 private:
  [[nodiscard]] int fd() const { return static_cast<int>(handle_); }

  std::filesystem::path path_;
  std::intptr_t handle_ = -1;  // the open file: a descriptor, or a system handle; -1 when closed
  std::uint64_t end_ = 0;          // size of the file as written through this appender
  std::uint64_t before_last_ = 0;  // its size before the last successful append
};

/// The failure text of a write says the disk (or the user's quota) is full.
bool is_out_of_space(std::string_view failure);
/// The system's own failure text for a full disk, as a failed write reports it.
std::string out_of_space_text();

/// Removes the temporary files that write_file_atomically and FileReplacer leave beside `path` when
/// the process dies mid-write. Only names of that exact form are touched.
void remove_leftover_temporaries(const std::filesystem::path& path);

/// The whole content of a regular file of at most `max_bytes`, or nothing.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace ovelune::platform
