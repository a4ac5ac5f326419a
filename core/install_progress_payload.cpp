#include "core/install_progress_payload.h"

#include <nlohmann/json.hpp>

namespace zy {

std::string InstallProgressPayload::to_json() const {
    nlohmann::ordered_json object;
    object["progress"] = progress;
    object["status"] = status;
    object["speed"] = speed;
    // Archive names are not always valid UTF-8; replacing bad bytes beats failing the event.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void emit_install_progress(EventSink& events, InstallProgressPayload const& payload) {
    events.emit(install_progress_event, payload.to_json());
}

void emit_extracting_file(EventSink& events, std::string const& entry_path) {
    events.emit(
        extracting_file_event,
        nlohmann::json(entry_path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace zy
