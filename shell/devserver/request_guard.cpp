#include "shell/devserver/request_guard.h"

#include <fmt/format.h>

namespace zy {

bool host_allowed(std::string_view host_header, int port) {
    return host_header == fmt::format("127.0.0.1:{}", port) ||
           host_header == fmt::format("localhost:{}", port);
}

} // namespace zy
