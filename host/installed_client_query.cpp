/*
 * Decides whether a client is installed by looking for either of two marker names inside the
 * target folder; the first one found ends the search.
 */
#include "host/installed_client_query.h"

#include "core/path_text.h"
#include "platform/file_facts.h"

#include <array>

namespace zy {

namespace {

constexpr std::array installed_client_markers{"Launcher.exe", "Main.exe"};

} // namespace

bool check_if_installed(std::string const& target_path) {
    for (char const* marker : installed_client_markers)
        if (platform::exists_following_links(join_path(target_path, marker)))
            return true;
    return false;
}

} // namespace zy
