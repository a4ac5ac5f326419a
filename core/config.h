#pragma once

#include "core/durations.h"
#include "core/scrambled_text.h"

#include <string>

namespace zy {

// Everything the back end needs to know about the world, as one value. The product builds it
// from the build-time settings only (`InstallerConfig::built_in`); tests, the development
// server and the demo pass their own.
struct InstallerConfig {
    ScrambledText download_url;
    std::string size_probe_url;
    // Empty: the platform's own default installation folder.
    std::string default_path;
    Durations durations;

    static InstallerConfig built_in();
};

} // namespace zy
