#pragma once

#include <string_view>

namespace ovelune::core {

/// Content-Type of a served file, chosen by the extension after its last dot (compared in lower case).
std::string_view mime_type_for(std::string_view file_name);

}  // namespace ovelune::core
