/*
 * Checks and repairs UTF-8 text and turns archive paths into lists of names relative to the target
 * folder. Decoding works one sequence at a time: shape_of reads what the lead byte allows,
 * fitting_length counts how many following bytes match, and a sequence is valid only when all of
 * them do. Path checks split on both slash kinds and refuse rooted, drive-letter and ".." paths.
 */
#include "pipeline/unpack/entry_path.h"

#include <cstdint>

namespace zy {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// What a lead byte promises: the sequence's length and the range its second byte must be in.
struct SequenceShape {
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

SequenceShape shape_of(unsigned char lead) {
    if (lead < 0x80)
        return {1};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2};
    if (lead >= 0xE0 && lead <= 0xEF)
        return {3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
    if (lead >= 0xF0 && lead <= 0xF4)
        return {4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
    // C0, C1, stray continuation bytes and F5 or above get length 0, meaning they are never valid.
    return {};
}

// How many bytes at the front of `text` fit the sequence its first byte begins: all of them
// for a valid sequence, fewer for a broken one (its "maximal subpart"), at least one.
std::size_t fitting_length(std::string_view text, SequenceShape shape) {
    if (shape.length <= 1)
        return 1;
    std::size_t fitting = 1;
    // The second byte is read only when the text has one, and 0 then fails every range.
    auto const second = fitting < text.size() ? static_cast<unsigned char>(text[1]) : 0;
    if (fitting < text.size() && second >= shape.low && second <= shape.high) {
        ++fitting;
        while (fitting < shape.length && fitting < text.size() &&
               is_continuation(static_cast<unsigned char>(text[fitting])))
            ++fitting;
    }
    return fitting;
}

// The length of the valid UTF-8 sequence at the front of `text`, or 0 when it is invalid.
std::size_t valid_sequence_length(std::string_view text) {
    // Callers never pass empty text, since both loops stop once it is empty.
    SequenceShape const shape = shape_of(static_cast<unsigned char>(text[0]));
    if (shape.length == 0)
        return 0;
    return fitting_length(text, shape) == shape.length ? shape.length : 0;
}

std::vector<std::string_view> split_on_separators(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    // Running one step past the end emits the last name. Repeated, leading or trailing separators
    // give empty names, so "a//b/" gives a, empty, b, empty.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || is_separator(path[i])) {
            names.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return names;
}

bool starts_with_drive_letter(std::string_view path) {
    auto const is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return path.size() >= 2 && is_letter(path[0]) && path[1] == ':';
}

} // namespace

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        std::size_t const length = valid_sequence_length(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string lossy_utf8(std::string_view text) {
    std::string result;
    while (!text.empty()) {
        std::size_t length = valid_sequence_length(text);
        if (length > 0) {
            result += text.substr(0, length);
        } else {
            // Example: E2 82 followed by "A" fits two bytes, so those two become one replacement
            // character and the "A" is kept.
            length = fitting_length(text, shape_of(static_cast<unsigned char>(text[0])));
            result += replacement_character;
        }
        text.remove_prefix(length);
    }
    return result;
}

std::optional<std::vector<std::string>> contained_components(std::string_view entry_path) {
    bool const rooted = !entry_path.empty() && is_separator(entry_path.front());
    // Backslash counts as a separator and a drive letter counts as a root, so Windows-style
    // absolute paths are refused too.
    if (rooted || starts_with_drive_letter(entry_path))
        return std::nullopt;
    std::vector<std::string> components;
    for (std::string_view name : split_on_separators(entry_path)) {
        if (name == "..")
            return std::nullopt;
        // Empty names and "." are dropped, so "./a//b" gives a and b.
        if (!name.empty() && name != ".")
            components.emplace_back(name);
    }
    return components;
}

bool link_target_stays_inside(std::size_t link_folder_depth, std::string_view target) {
    if (target.empty() || is_separator(target.front()) || starts_with_drive_letter(target))
        return false;
    // The count is signed, so ".." at depth 0 shows as -1 instead of wrapping around.
    auto depth = static_cast<std::int64_t>(link_folder_depth);
    for (std::string_view name : split_on_separators(target)) {
        if (name == "..")
            --depth;
        else if (!name.empty() && name != ".")
            ++depth;
        // The check runs after every name. Example: at depth 1, "../../a/b" reaches -1 on the
        // second name and is refused, even though it would end at depth 1.
        if (depth < 0)
            return false;
    }
    return true;
}

} // namespace zy
