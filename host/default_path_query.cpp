#include "host/default_path_query.h"

#include "core/path_text.h"
#include "platform/system_facts.h"

namespace zy {

namespace {

std::string platform_default_folder() {
#ifdef _WIN32
    return windows_default_folder;
#else
    // Without a user database entry the root stands in for the home folder, so that the
    // proposal is still an absolute path whose free space can be measured.
    return join_path(platform::home_folder().value_or("/"), home_relative_default_folder);
#endif
}

} // namespace

std::string get_default_path(InstallerConfig const& config) {
    if (!config.default_path.empty())
        return config.default_path;
    return platform_default_folder();
}

} // namespace zy
