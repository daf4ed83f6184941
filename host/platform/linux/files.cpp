#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/files.hpp"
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

Statut write_file_atomically(const std::filesystem::path& path, std::string_view content) {
  const std::filesystem::path folder = path.parent_path();
  if (Statut made = make_folders(folder); !made) return made;

  // A random suffix keeps two writers (or a stale leftover) from sharing the temporary name.
  std::byte random[k_suffix_length / 2];
  if (Statut filled = fill_random(random); !filled) return filled;
  std::string suffix;
  for (std::byte b : random) {
    suffix += k_hex_digits[std::to_integer<unsigned>(b) >> 4U];
    suffix += k_hex_digits[std::to_integer<unsigned>(b) & 15U];
  }
  const std::filesystem::path temporary =
      folder / (temporary_prefix(path) + suffix + std::string(k_temporary_extension));

  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return echec(system_error(errno));
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return echec(system_error(code));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return echec(system_error(code));
  }
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return echec(system_error(code));
  }
  return sync_folder(folder.empty() ? std::filesystem::path(".") : folder);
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
