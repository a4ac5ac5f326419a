#pragma once

#include <string_view>

namespace zy {

// Only the loopback names of this very server: a page of any other origin that reaches the
// port through a rebound name is refused.
bool host_allowed(std::string_view host_header, int port);

} // namespace zy
