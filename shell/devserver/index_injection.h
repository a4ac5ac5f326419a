#pragma once

#include <string>
#include <string_view>

namespace zy {

// Puts `markup` where it comes before every script of the page: right after the opening
// `<head>` tag, or at the very start when the page has none. Kept short by its callers, so
// the page's character-set declaration stays within the bytes a browser looks at.
std::string insert_into_head(std::string_view html, std::string_view markup);

} // namespace zy
