/*
 * Writes files so that a crash leaves either the old content or the new, never a mix: the data
 * goes into a uniquely named temporary beside the target, is flushed, renamed over the target, and
 * the folder is then flushed. Leftover temporaries from a crash match one exact name form and can
 * be swept. FileReplacer does the same repeatedly for one path, keeping the folder, the current
 * file and the previous file open so that freeing replaced blocks happens later, in settle, off
 * the write's timing, and preparing the next temporary in advance. read_small_file reads a regular
 * file whole, up to a size limit.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/net.hpp"

namespace ovelune::platform {
namespace {

std::string system_error(int code) { return std::strerror(code); }  // NOLINT(concurrency-mt-unsafe)

// Creates ancestors first, recursing until an existing folder or an empty relative path; EEXIST is
// tolerated in case another process made the folder between the check and the mkdir.
Statut make_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return Rien{};
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return Rien{};
  if (Statut parent = make_folders(folder.parent_path()); !parent) return parent;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return echec(system_error(errno));
  return Rien{};
}

Statut sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return echec(system_error(errno));
  const int rc = ::fsync(fd);
  // errno is saved before close, which may overwrite it.
  const int code = errno;
  ::close(fd);
  if (rc != 0) return echec(system_error(code));
  return Rien{};
}

constexpr std::size_t k_suffix_length = 16;
constexpr std::string_view k_hex_digits = "0123456789abcdef";
constexpr std::string_view k_temporary_extension = ".tmp";

/// "." + file name + "." + random hexadecimal suffix + ".tmp", in the file's own folder.
std::string temporary_prefix(const std::filesystem::path& path) { return "." + path.filename().string() + "."; }

// The length test first makes the other checks exact: for "a.txt" the prefix ".a.txt." has 7
// characters, so only 27-character names qualify. Upper-case hexadecimal digits are refused.
bool is_temporary_of(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + k_suffix_length + k_temporary_extension.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(k_temporary_extension)) return false;
  const std::string_view suffix = std::string_view(name).substr(prefix.size(), k_suffix_length);
  return suffix.find_first_not_of(k_hex_digits) == std::string_view::npos;
}

}  // namespace

void remove_leftover_temporaries(const std::filesystem::path& path) {
  const std::string prefix = temporary_prefix(path);
  std::error_code ec;
  // Any error reading the folder ends the sweep quietly; an unreadable folder just leaves its
  // leftovers.
  for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (is_temporary_of(name, prefix) && it->is_regular_file(ec)) ::unlink(it->path().c_str());
  }
}

namespace {

struct Temporary {
  int fd = -1;
  std::filesystem::path path;
};

// A new, empty temporary file beside `path`, its name made unique by a random suffix so that two
// writers (or a stale leftover) never share it.
Result<Temporary> create_temporary(const std::filesystem::path& path) {
  // Eight random bytes give sixteen hexadecimal characters, high half of each byte first.
  std::byte random[k_suffix_length / 2];
  if (Statut filled = fill_random(random); !filled) return echec(filled.erreur());
  std::string suffix;
  for (std::byte b : random) {
    suffix += k_hex_digits[std::to_integer<unsigned>(b) >> 4U];
    suffix += k_hex_digits[std::to_integer<unsigned>(b) & 15U];
  }
  Temporary temporary;
  temporary.path = path.parent_path() / (temporary_prefix(path) + suffix + std::string(k_temporary_extension));
  // O_EXCL makes the open fail rather than reuse a name that already exists.
  temporary.fd = ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (temporary.fd < 0) return echec(system_error(errno));
  return temporary;
}

// Resetting fd to -1 makes a second call a no-op.
void discard(Temporary& temporary) {
  if (temporary.fd < 0) return;
  ::close(temporary.fd);
  ::unlink(temporary.path.c_str());
  temporary.fd = -1;
}

// write may store only part of the buffer or be interrupted, so it loops until every byte is
// written, and fsync puts the data on disk before any rename can point the name at it.
Statut write_and_flush(int fd, std::string_view content) {
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return echec(system_error(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return echec(system_error(errno));
  return Rien{};
}

// A bare file name has an empty parent; "." gives open and fsync a real folder.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

}  // namespace

Statut write_file_atomically(const std::filesystem::path& path, std::string_view content) {
  if (Statut made = make_folders(path.parent_path()); !made) return made;
  Result<Temporary> created = create_temporary(path);
  if (!created) return echec(created.erreur());
  Temporary& temporary = created.value();
  if (Statut flushed = write_and_flush(temporary.fd, content); !flushed) {
    discard(temporary);
    return flushed;
  }
  ::close(temporary.fd);
  // If the rename fails the old file is untouched, and the temporary is removed so it does not
  // linger.
  if (::rename(temporary.path.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.path.c_str());
    return echec(system_error(code));
  }
  // Flushing the folder is what makes the rename itself survive a crash.
  return sync_folder(folder_of(path));
}

// Renaming over a file whose last link goes frees its blocks on the spot, which costs as much as a
// good part of the write itself; holding the file open puts that off until the descriptor closes.
struct FileReplacer::Handles {
  std::filesystem::path path;
  int folder = -1;
  int in_place = -1;   // the file now at `path`, held so that the next replacement does not free it
  int put_aside = -1;  // the file the last replacement put aside, let go by settle()
  Temporary next;

  // Called before every write; each handle is opened only if it is not held, so after the first
  // call this usually costs only the folder check.
  Statut prepare() {
    if (Statut made = make_folders(path.parent_path()); !made) return made;
    if (folder >= 0 && !still_the_folder()) {
      let_go(folder);
      let_go(in_place);
    }
    if (folder < 0) {
      folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder < 0) return echec(system_error(errno));
    }
    // Opening fails when no file exists yet; in_place stays -1 and the next call tries again.
    if (in_place < 0) in_place = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // none yet is fine
    if (next.fd < 0) {
      Result<Temporary> created = create_temporary(path);
      if (!created) return echec(created.erreur());
      next = std::move(created).value();
    }
    return Rien{};
  }

  // The folder, removed and made again, would no longer be the one flushed.
  [[nodiscard]] bool still_the_folder() const {
    struct stat held {};
    struct stat named {};
    if (::fstat(folder, &held) != 0 || ::stat(folder_of(path).c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  }

  // Static so the destructor can release each handle in turn.
  static void let_go(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Nothing is opened here; the first replace or settle does it.
FileReplacer::FileReplacer(std::filesystem::path path) : handles_(std::make_unique<Handles>()) {
  handles_->path = std::move(path);
}

// The unused prepared temporary is unlinked as well as closed, so no empty file stays behind.
FileReplacer::~FileReplacer() {
  discard(handles_->next);
  Handles::let_go(handles_->put_aside);
  Handles::let_go(handles_->in_place);
  Handles::let_go(handles_->folder);
}

const std::filesystem::path& FileReplacer::path() const { return handles_->path; }

// On ENOENT the prepared temporary has vanished; discard leaves next.fd at -1, so the retry's
// prepare creates a fresh one. A second failure, or any other error, is returned.
Statut FileReplacer::replace(std::string_view content) {
  Handles& h = *handles_;
  // A prepared file removed meanwhile (as a leftover, say) is found at the rename: one more try.
  for (int attempt = 0;; ++attempt) {
    if (Statut ready = h.prepare(); !ready) return ready;
    if (Statut flushed = write_and_flush(h.next.fd, content); !flushed) {
      discard(h.next);
      return flushed;
    }
    if (::rename(h.next.path.c_str(), h.path.c_str()) == 0) break;
    const int code = errno;
    discard(h.next);
    if (code != ENOENT || attempt > 0) return echec(system_error(code));
  }
  // The handles shift by one: the file from two replacements back is closed (its blocks freed
  // now), the file just renamed over is kept as put_aside, and the new temporary, now at the path,
  // becomes in_place.
  Handles::let_go(h.put_aside);
  h.put_aside = h.in_place;
  h.in_place = h.next.fd;
  // With next.fd at -1, the next prepare makes a new temporary.
  h.next.fd = -1;
  if (::fsync(h.folder) != 0) return echec(system_error(errno));
  return Rien{};
}

// Frees the blocks held since the last replace and prepares the next temporary ahead of time; a
// failure here is ignored because replace prepares again and reports it.
void FileReplacer::settle() {
  Handles::let_go(handles_->put_aside);
  (void)handles_->prepare();
}

// An empty file gives an empty string, not nothing; a missing file, a folder or one over the limit
// give nothing.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > max_bytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace ovelune::platform
