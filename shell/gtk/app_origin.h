#pragma once

#include <string_view>

namespace zy {

// The page's own origin: our plain local scheme on one host. Nothing else is ever shown.
inline constexpr char const* app_scheme = "zyapp";
inline constexpr std::string_view app_origin_prefix = "zyapp://localhost/";
inline constexpr char const* app_page_uri = "zyapp://localhost/index.html";
inline constexpr char const* app_uri_allow_list = "zyapp://localhost/*";

inline bool is_app_uri(std::string_view uri) {
    return uri.starts_with(app_origin_prefix);
}

} // namespace zy
