/*
 * Finds the application's base folder by passing core::choose_base_folder four candidates, in this
 * order: USERPROFILE, LOCALAPPDATA, documents, temporary.
 */
#include "platform/folders.hpp"

#include "core/file_names.hpp"
#include "platform/platform.hpp"

namespace ovelune::platform {

std::filesystem::path base_folder() {
  return core::choose_base_folder(
      {environment("USERPROFILE"), environment("LOCALAPPDATA"), user_documents_folder(), temporary_folder()});
}

}  // namespace ovelune::platform
