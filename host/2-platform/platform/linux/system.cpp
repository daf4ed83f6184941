#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/text.hpp"
#include "platform/linux/user_dirs.hpp"
#include "platform/platform.hpp"

extern char** environ;  // NOLINT: POSIX global

namespace ovelune::platform {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read-only after start-up
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> user_documents_folder() {
  const auto home = environment("HOME");
  if (!home || home->empty()) return std::nullopt;
  const auto config = environment("XDG_CONFIG_HOME");
  const std::filesystem::path config_home =
      config && !config->empty() ? std::filesystem::path(*config) : std::filesystem::path(*home) / ".config";
  std::ifstream file(config_home / "user-dirs.dirs");
  if (file) {
    std::stringstream content;
    content << file.rdbuf();
    if (auto folder = linux_detail::documents_dir_from_user_dirs(content.str(), *home)) return folder;
  }
  return std::filesystem::path(*home) / "Documents";
}

std::filesystem::path temporary_folder() {
  std::error_code ec;
  auto folder = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : folder;
}

std::filesystem::path user_data_folder() {
  if (auto data = environment("XDG_DATA_HOME"); data && !data->empty()) return *data;
  if (auto home = environment("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".local" / "share";
  }
  return temporary_folder();
}

Result<Rien> open_with_default_application(const std::string& target) {
  // The opener's argument ends at the first NUL: what follows would be dropped without a word.
  if (target.find('\0') != std::string::npos) return echec("caractère nul dans le chemin ou l'adresse");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener must not write into our standard streams: the console speaks JSON on them.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "xdg-open";
  std::string argument = target;
  std::vector<char*> argv{program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return echec(std::strerror(rc));  // NOLINT(concurrency-mt-unsafe)
  // Reap the opener in the background so that it never lingers as a zombie; nobody waits on it.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Rien{};
}

std::optional<std::string> machine_identifier() {
  return linux_detail::first_identifier_in({"/etc/machine-id", "/var/lib/dbus/machine-id"});
}

// Streams on Linux are bytes already.
void prepare_standard_streams() {}

// glibc keeps freed blocks of its arenas for reuse; only an explicit trim hands them back.
void release_free_memory() { ::malloc_trim(0); }

namespace linux_detail {

std::optional<std::string> first_identifier_in(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    std::ifstream in(file);
    if (!in) continue;
    std::stringstream content;
    content << in.rdbuf();
    const std::string raw = content.str();
    const std::string_view id = text::trim(raw);
    if (!id.empty()) return text::utf8_lossy(id);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> documents_dir_from_user_dirs(const std::string& content,
                                                                   const std::string& home) {
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view l = text::trim(line);
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    if (!l.starts_with(key)) continue;
    l.remove_prefix(key.size());
    if (l.size() >= 2 && l.front() == '"' && l.back() == '"') l = l.substr(1, l.size() - 2);
    std::string value(l);
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    // A relative value or one that is just $HOME means "no documents folder" to the desktop.
    if (value.empty() || value.front() != '/' || std::filesystem::path(value) == std::filesystem::path(home)) {
      return std::nullopt;
    }
    return std::filesystem::path(value);
  }
  return std::nullopt;
}

}  // namespace linux_detail
}  // namespace ovelune::platform
