#pragma once

#include "shell/bridge/shell_operations.h"

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

namespace zy {

// Reads one required text argument of a shell operation: its value, or the argument error
// that answers the call instead (the same form as the program's own argument errors).
std::variant<std::string, BridgeAnswer>
read_text_argument(std::string_view operation, nlohmann::json const& args, std::string_view key);

// Reads `options` of the open picker; absent fields keep their defaults.
FolderPickerOptions read_picker_options(nlohmann::json const& args);

} // namespace zy
