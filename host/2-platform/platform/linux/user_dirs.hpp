#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Linux details of the platform layer, exposed for their tests.
namespace ovelune::platform::linux_detail {

/// The first file of the list whose trimmed content is not empty (machine-id files).
std::optional<std::string> first_identifier_in(const std::vector<std::filesystem::path>& files);

/// XDG_DOCUMENTS_DIR from the content of user-dirs.dirs, with $HOME expanded.
std::optional<std::filesystem::path> documents_dir_from_user_dirs(const std::string& content,
                                                                   const std::string& home);

}  // namespace ovelune::platform::linux_detail
