#pragma once

#include <string_view>

namespace zy {

// Who the program is, fixed at build time.
struct AppIdentity {
    static constexpr std::string_view product_name = "Zy Valtoria Instalador";
    static constexpr std::string_view version = "3.7.0";
    static constexpr int version_major = 3;
    static constexpr int version_minor = 7;
    static constexpr int version_patch = 0;
    static constexpr std::string_view identifier = "com.zirevuvuza.installer";
    static constexpr std::string_view author = "Zy Valtoria";
};

} // namespace zy
