#pragma once

#include "core/event_sink.h"

#include <string>

namespace zy {

// Payload of `install-progress`. Serialised with its keys in this order.
struct InstallProgressPayload {
    double progress = 0;
    std::string status;
    std::string speed;

    std::string to_json() const;
};

void emit_install_progress(EventSink& events, InstallProgressPayload const& payload);
void emit_extracting_file(EventSink& events, std::string const& entry_path);

} // namespace zy
