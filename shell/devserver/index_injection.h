#pragma once

#include <string>
#include <string_view>

namespace zy {

// Puts `script` into `html` as an inline script that runs before every script of the page:
// right after the opening `<head>` tag, or at the very start when the page has none.
std::string insert_first_script(std::string_view html, std::string_view script);

} // namespace zy
