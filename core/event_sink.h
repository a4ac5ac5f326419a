#pragma once

#include <string>
#include <string_view>

namespace zy {

// Names of the two events the back end broadcasts to the page.
inline constexpr std::string_view install_progress_event = "install-progress";
inline constexpr std::string_view extracting_file_event = "fichero-extrayendo";

// Carries named events to the page. May be called from any thread; an emission that cannot be
// delivered is dropped, and senders never learn of it.
class EventSink {
  public:
    virtual ~EventSink() = default;

    // `payload_json` is one serialised JSON value.
    virtual void emit(std::string_view event, std::string payload_json) = 0;
};

} // namespace zy
