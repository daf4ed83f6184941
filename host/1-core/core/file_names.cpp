#include "core/file_names.hpp"

#include <algorithm>

#include "core/paths.hpp"
#include "core/text.hpp"

namespace ovelune::core {
namespace {

bool is_kept(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '-' || c == '.';
}

}  // namespace

std::string sanitize_component(std::string_view name, std::string_view fallback) {
  std::string replaced;
  replaced.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80U) {
      replaced.push_back(is_kept(c) ? static_cast<char>(c) : '_');
      ++i;
    } else {
      // One "_" per code point; a byte that starts no valid sequence counts as one.
      replaced.push_back('_');
      i += std::max<std::size_t>(1, text::utf8_sequence_length(name, i));
    }
  }
  std::string_view result = text::trim(replaced);
  while (!result.empty() && result.front() == '.') result.remove_prefix(1);
  while (!result.empty() && result.back() == '.') result.remove_suffix(1);
  if (result.empty() || result == "..") return std::string(fallback);
  return std::string(result);
}

std::filesystem::path choose_base_folder(const BaseFolderInputs& inputs) {
  // An empty variable counts as unset: it would otherwise name a folder relative to the working directory.
  if (inputs.userprofile && !inputs.userprofile->empty())
    return core::path_from_utf8(*inputs.userprofile) / "Documents";
  if (inputs.localappdata && !inputs.localappdata->empty()) return core::path_from_utf8(*inputs.localappdata);
  if (inputs.documents) return *inputs.documents;
  return inputs.temporary;
}

}  // namespace ovelune::core
