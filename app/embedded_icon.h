#pragma once

#include <string_view>

namespace zy::embedded {

// The 32 × 32 RGBA window icon, as PNG bytes, made from the packaging icon.
extern std::string_view const window_icon_png;

} // namespace zy::embedded
