#include "platform/os_error.h"

#include <cstring>
#include <fmt/format.h>

namespace zy::platform {

std::string os_error_text(int code) {
    char buffer[256];
    // The GNU strerror_r may return a static text instead of filling the buffer.
    char const* text = strerror_r(code, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", text, code);
}

} // namespace zy::platform
