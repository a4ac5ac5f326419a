/*
 * Joins a folder and a name with the platform separator. On Windows a folder that already ends in
 * either slash gets none added.
 */
#include "core/path_text.h"

namespace zy {

namespace {

#ifdef _WIN32
constexpr char separator = '\\';
bool is_separator(char c) {
    return c == '\\' || c == '/';
}
#else
constexpr char separator = '/';
bool is_separator(char c) {
    return c == '/';
}
#endif

} // namespace

std::string join_path(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    // Example: "/opt" and "log.txt" give "/opt/log.txt", and so does "/opt/"; an empty folder
    // gives "log.txt".
    if (!joined.empty() && !is_separator(joined.back()))
        joined += separator;
    joined += name;
    return joined;
}

} // namespace zy
