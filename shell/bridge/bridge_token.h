#pragma once

#include <string>
#include <string_view>

namespace zy {

// A fresh random secret for one run: the dev server's token, the window's message secret.
std::string make_bridge_token();

// Compares in time that does not depend on where the texts differ; an empty expected token
// matches nothing.
bool token_matches(std::string_view given, std::string_view expected);

} // namespace zy
