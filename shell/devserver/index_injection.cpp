/*
 * Inserts markup into an HTML page just after its opening head tag, which is found
 * case-insensitively, or at the start when there is none.
 */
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
    // Lower-casing keeps every byte in place, so positions found in the copy apply to the
    // original.
    auto const lowered = lower_case(html);
    // Matches like "<header" are skipped by requiring '>' or whitespace right after "<head". For
    // example, "<HEAD lang=x>" counts, and the insertion goes after its '>'.
    for (auto at = lowered.find("<head"); at != std::string::npos;
         at = lowered.find("<head", at + 1)) {
        auto const after = at + 5;
        if (after < lowered.size() &&
            (lowered[after] == '>' || std::isspace(static_cast<unsigned char>(lowered[after])))) {
            auto const close = lowered.find('>', after);
            // A head tag that is never closed puts the markup at position 0.
            return close == std::string::npos ? 0 : close + 1;
        }
    }
    return 0;
}

} // namespace

std::string insert_into_head(std::string_view html, std::string_view markup) {
    auto const at = insertion_point(html);
    std::string result(html.substr(0, at));
    result += markup;
    result += html.substr(at);
    return result;
}

} // namespace zy
