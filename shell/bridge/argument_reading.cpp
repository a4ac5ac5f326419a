/*
 * Reads command arguments out of a JSON value. A required text argument either yields its string
 * or yields a failure answer that names the key and the command. The picker options are optional,
 * and any part that is missing or has the wrong type keeps its default.
 */
#include "shell/bridge/argument_reading.h"

#include <fmt/format.h>

namespace zy {

namespace {

std::string invalid_args_text(std::string_view key, std::string_view operation,
                              std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, operation, reason);
}

} // namespace

std::variant<std::string, BridgeAnswer>
read_text_argument(std::string_view operation, nlohmann::json const& args, std::string_view key) {
    // A value that is not an object is treated as having no keys, so it produces the missing-key
    // failure.
    auto const found = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || found == args.end())
        return BridgeAnswer::failure(invalid_args_text(
            key, operation, fmt::format("command {} missing required key {}", operation, key)));
    // For a number 5 given for the key, the reason reads "invalid type: number `5`, expected a
    // string".
    if (!found->is_string())
        return BridgeAnswer::failure(
            invalid_args_text(key, operation,
                              fmt::format("invalid type: {} `{}`, expected a string",
                                          found->type_name(), found->dump())));
    return found->get<std::string>();
}

FolderPickerOptions read_picker_options(nlohmann::json const& args) {
    FolderPickerOptions options;
    // The key is checked before indexing because the const subscript of the JSON value requires
    // the key to exist.
    if (!args.is_object() || !args.contains("options") || !args["options"].is_object())
        return options;
    auto const& record = args["options"];
    if (auto directory = record.find("directory");
        directory != record.end() && directory->is_boolean())
        options.directory = directory->get<bool>();
    if (auto path = record.find("defaultPath"); path != record.end() && path->is_string())
        options.default_path = path->get<std::string>();
    return options;
}

} // namespace zy
