/*
 * Builds the product's configuration from build-time settings alone: the download address is
 * scrambled while compiling, the other two texts are taken as given, and every duration keeps its
 * default.
 */
#include "core/config.h"

#include "core/build_settings.h"

namespace zy {

InstallerConfig InstallerConfig::built_in() {
    static constexpr CompileTimeScrambled download_url{ZY_BUILD_DOWNLOAD_URL};
    return InstallerConfig{
        .download_url = download_url.text(),
        .size_probe_url = ZY_BUILD_SIZE_PROBE_URL,
        .default_path = ZY_BUILD_DEFAULT_PATH,
        .durations = {},
    };
}

} // namespace zy
