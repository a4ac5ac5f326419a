#pragma once

#include "core/event_sink.h"
#include "shell/bridge/pending_events.h"

#include <mutex>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace zy {

// Carries events from any thread to the page on the main loop. At most one batch is in the
// page at a time and the next follows a frame later, so a flood neither freezes the loop nor
// grows a queue: the pending events are bounded (see PendingEvents).
class GtkEventChannel final : public EventSink {
  public:
    static constexpr std::size_t batch_limit = 500;
    static constexpr unsigned frame_interval_ms = 16;

    explicit GtkEventChannel(std::string delivery_function)
        : m_delivery_function(std::move(delivery_function)) {}

    void emit(std::string_view event, std::string payload_json) override;

    // Main thread only: the page that receives the events from now on.
    void attach(WebKitWebView* view);

  private:
    static int deliver_source(void* self);
    void deliver();
    void batch_done();

    std::string m_delivery_function;
    std::mutex m_mutex;
    PendingEvents m_pending;
    bool m_scheduled = false;
    WebKitWebView* m_view = nullptr;
};

// The script that hands `batch` to the page's delivery function.
std::string delivery_script(std::string const& delivery_function,
                            std::vector<PendingEvent> const& batch);

} // namespace zy
