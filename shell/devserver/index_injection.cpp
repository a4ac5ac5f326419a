#include "shell/devserver/index_injection.h"

#include <algorithm>
#include <cctype>

namespace zy {

namespace {

std::string lower_case(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// Where the first script may go: after `<head ...>`, else at the start.
std::size_t insertion_point(std::string_view html) {
    auto const lowered = lower_case(html);
    for (auto at = lowered.find("<head"); at != std::string::npos;
         at = lowered.find("<head", at + 1)) {
        auto const after = at + 5;
        if (after < lowered.size() &&
            (lowered[after] == '>' || std::isspace(static_cast<unsigned char>(lowered[after])))) {
            auto const close = lowered.find('>', after);
            return close == std::string::npos ? 0 : close + 1;
        }
    }
    return 0;
}

// A script text may not end its own element early.
std::string escape_script_end(std::string_view script) {
    std::string escaped;
    escaped.reserve(script.size());
    for (std::size_t i = 0; i < script.size(); ++i) {
        escaped += script[i];
        if (script[i] == '<' && i + 1 < script.size() && script[i + 1] == '/')
            escaped += '\\';
    }
    return escaped;
}

} // namespace

std::string insert_first_script(std::string_view html, std::string_view script) {
    auto const at = insertion_point(html);
    std::string result(html.substr(0, at));
    result += "<script>";
    result += escape_script_end(script);
    result += "</script>";
    result += html.substr(at);
    return result;
}

} // namespace zy
