#pragma once

#include <string>
#include <string_view>

namespace zy {

// A fresh random token for one run of the development server.
std::string make_bridge_token();

// Only the loopback names of this very server: a page of any other origin that reaches the
// port through a rebound name is refused.
bool host_allowed(std::string_view host_header, int port);

// Compares in time that does not depend on where the texts differ.
bool token_matches(std::string_view given, std::string_view expected);

} // namespace zy
