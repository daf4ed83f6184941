#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/net.hpp"

namespace ovelune::platform {
namespace {

std::string system_error(int code) { return std::strerror(code); }  // NOLINT(concurrency-mt-unsafe)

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
  std::byte random[k_suffix_length / 2];
  if (Statut filled = fill_random(random); !filled) return echec(filled.erreur());
  std::string suffix;
  for (std::byte b : random) {
    suffix += k_hex_digits[std::to_integer<unsigned>(b) >> 4U];
    suffix += k_hex_digits[std::to_integer<unsigned>(b) & 15U];
  }
  Temporary temporary;
  temporary.path = path.parent_path() / (temporary_prefix(path) + suffix + std::string(k_temporary_extension));
  temporary.fd = ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (temporary.fd < 0) return echec(system_error(errno));
  return temporary;
}

void discard(Temporary& temporary) {
  if (temporary.fd >= 0) ::close(temporary.fd);
  if (!temporary.path.empty()) ::unlink(temporary.path.c_str());
  temporary = Temporary{};
}

// Writes `content` over whatever the file held, from its start, cuts off the rest, and flushes it.
Statut write_whole_and_flush(int fd, std::string_view content) {
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::pwrite(fd, content.data() + written, content.size() - written, static_cast<off_t>(written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return echec(system_error(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  // Cut only what is left over: truncating, even to the same size, marks the inode for the flush
  // below, one more synchronous write for a file rewritten at the same size.
  struct stat written_file {};
  if (::fstat(fd, &written_file) != 0) return echec(system_error(errno));
  if (static_cast<std::uint64_t>(written_file.st_size) > content.size() &&
      ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
    return echec(system_error(errno));
  }
  // The content and its size, which is all a reader needs; a changed size is flushed with it.
  if (::fdatasync(fd) != 0) return echec(system_error(errno));
  return Rien{};
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

}  // namespace

Statut write_file_atomically(const std::filesystem::path& path, std::string_view content) {
  if (Statut made = make_folders(path.parent_path()); !made) return made;
  Result<Temporary> created = create_temporary(path);
  if (!created) return echec(created.erreur());
  Temporary& temporary = created.value();
  if (Statut flushed = write_whole_and_flush(temporary.fd, content); !flushed) {
    discard(temporary);
    return flushed;
  }
  ::close(temporary.fd);
  if (::rename(temporary.path.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.path.c_str());
    return echec(system_error(code));
  }
  return sync_folder(folder_of(path));
}

// A rename over the file frees the replaced file's blocks, and the new file's are allocated; where
// the file system discards freed blocks at once, that waits for the disk and costs a good part of
// the write itself. So the written temporary file and the file exchange names instead, and the
// replaced file, now bearing the temporary name, is overwritten by the next replacement: no block
// is freed or allocated while the size holds.
//
// Someone may still be reading the replaced file, opened while it was in place: it is overwritten
// only under a write lease, which the system grants only while nobody else has the file open and
// which holds back anyone opening it until the exchange has put it in place again, complete. A file
// that cannot be leased is left to its reader and a new temporary file is made.
struct FileReplacer::Handles {
  std::filesystem::path path;
  int folder = -1;
  Temporary next;
  bool next_is_replaced = false;  // `next` is the file the last replacement put aside
  bool can_exchange = true;       // false once the file system refused an exchange or a lease

  // Checked once per replacement, on its way in: the folder that is flushed is the file's.
  Statut hold_folder() {
    if (folder >= 0 && !still_the_folder()) {
      ::close(folder);
      folder = -1;
    }
    if (folder < 0) {
      if (Statut made = make_folders(path.parent_path()); !made) return made;
      folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder < 0) return echec(system_error(errno));
    }
    return Rien{};
  }

  Statut open_next() {
    if (next.fd < 0 && !next.path.empty()) {
      next.fd = ::open(next.path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
      next_is_replaced = next.fd >= 0;
      if (next.fd < 0) next.path.clear();  // removed as a leftover: a new one is made below
    }
    if (next.fd < 0) {
      Result<Temporary> created = create_temporary(path);
      if (!created) return echec(created.erreur());
      next = std::move(created).value();
      next_is_replaced = false;
    }
    return Rien{};
  }

  // The file the last replacement put aside, kept for overwriting only if nobody else has it open.
  // Its lease goes when its descriptor closes. Breaking it signals SIGURG, which is ignored unless
  // handled, rather than SIGIO, which would end the process.
  Statut claim_replaced() {
    if (!next_is_replaced) return Rien{};
    if (::fcntl(next.fd, F_SETSIG, SIGURG) == 0 && ::fcntl(next.fd, F_SETLEASE, F_WRLCK) == 0) return Rien{};
    if (errno != EAGAIN) can_exchange = false;  // leases unavailable here: no file is overwritten again
    discard(next);
    return open_next();
  }

  // The folder, removed and made again, would no longer be the one flushed.
  [[nodiscard]] bool still_the_folder() const {
    struct stat held {};
    struct stat named {};
    if (::fstat(folder, &held) != 0 || ::stat(folder_of(path).c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  }

  // Puts the written temporary file at `path`: 0 or an errno value.
  int move_into_place() {
    if (can_exchange) {
      if (::renameat2(AT_FDCWD, next.path.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        ::close(next.fd);  // the file in place now, and its lease; open_next() opens the one put aside
        next.fd = -1;
        return 0;
      }
      if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        can_exchange = false;
      } else if (errno != ENOENT) {  // ENOENT: no file in place yet, or the temporary file removed
        return errno;
      }
    }
    if (::rename(next.path.c_str(), path.c_str()) != 0) return errno;
    ::close(next.fd);
    next = Temporary{};
    return 0;
  }
};

FileReplacer::FileReplacer(std::filesystem::path path) : handles_(std::make_unique<Handles>()) {
  handles_->path = std::move(path);
}

FileReplacer::~FileReplacer() {
  discard(handles_->next);
  if (handles_->folder >= 0) ::close(handles_->folder);
}

const std::filesystem::path& FileReplacer::path() const { return handles_->path; }

Statut FileReplacer::replace(std::string_view content) {
  Handles& h = *handles_;
  // A temporary file removed meanwhile (as a leftover, say) is found when it is moved: one more try.
  for (int attempt = 0;; ++attempt) {
    if (Statut held = h.hold_folder(); !held) return held;
    if (Statut ready = h.open_next(); !ready) return ready;
    if (Statut claimed = h.claim_replaced(); !claimed) return claimed;
    if (Statut flushed = write_whole_and_flush(h.next.fd, content); !flushed) {
      discard(h.next);
      return flushed;
    }
    const int code = h.move_into_place();
    if (code == 0) break;
    discard(h.next);
    if (code != ENOENT || attempt > 0) return echec(system_error(code));
  }
  if (::fsync(h.folder) != 0) return echec(system_error(errno));
  return Rien{};
}

void FileReplacer::settle() { (void)handles_->open_next(); }

FileAppender::FileAppender(std::filesystem::path path) : path_(std::move(path)) {}

FileAppender::~FileAppender() { close(); }

void FileAppender::close() {
  if (fd() >= 0) ::close(fd());
  handle_ = -1;
}

Statut FileAppender::append(std::string_view content) {
  if (fd() >= 0) {
    // Removed or replaced under its name (its folder deleted, say), the file held open is no longer
    // the one a restart reads.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd(), &held) != 0 || ::stat(path_.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      close();
    }
  }
  if (fd() < 0) {
    if (Statut made = make_folders(path_.parent_path()); !made) return made;
    const bool existed = ::access(path_.c_str(), F_OK) == 0;
    handle_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd() < 0) return echec(system_error(errno));
    struct stat opened {};
    if (::fstat(fd(), &opened) != 0) {
      const int code = errno;
      close();
      return echec(system_error(code));
    }
    end_ = static_cast<std::uint64_t>(opened.st_size);
    // A new name in the folder is durable only once the folder is flushed.
    if (!existed) {
      if (Statut synced = sync_folder(folder_of(path_)); !synced) {
        close();
        return synced;
      }
    }
  }
  std::size_t written = 0;
  Statut outcome = Rien{};
  while (written < content.size()) {
    const ssize_t n =
        ::pwrite(fd(), content.data() + written, content.size() - written, static_cast<off_t>(end_ + written));
    if (n < 0) {
      if (errno == EINTR) continue;
      outcome = echec(system_error(errno));
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (outcome && ::fdatasync(fd()) != 0) outcome = echec(system_error(errno));
  if (!outcome) {
    // The part that went in would sit before the next append's line: cut it off.
    if (::ftruncate(fd(), static_cast<off_t>(end_)) != 0) close();  // reopened, and measured, next time
    return outcome;
  }
  before_last_ = end_;
  end_ += content.size();
  return Rien{};
}

Statut FileAppender::take_back_last() {
  if (fd() < 0 || before_last_ == end_) return Rien{};
  if (::ftruncate(fd(), static_cast<off_t>(before_last_)) != 0 || ::fdatasync(fd()) != 0) {
    const int code = errno;
    close();
    return echec(system_error(code));
  }
  end_ = before_last_;
  return Rien{};
}

std::string out_of_space_text() { return system_error(ENOSPC); }

bool is_out_of_space(std::string_view failure) {
  return failure == system_error(ENOSPC) || failure == system_error(EDQUOT);
}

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
