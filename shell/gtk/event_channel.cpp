/*
 * Queues events from any thread under a mutex and delivers them to the attached view on the GTK
 * main loop, in batches of at most batch_limit sent as one call to the page's delivery function.
 * m_scheduled records that a delivery is pending or is running in the page. emit and attach
 * schedule a delivery only when none is scheduled and both a view and events exist. deliver clears
 * the flag when there is nothing to send, and batch_done chains the next batch one frame later.
 */
#include "shell/gtk/event_channel.h"

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace zy {

// Event names are JSON-escaped through nlohmann, while payloads are inserted as already-serialized
// JSON, and an empty payload becomes null. Example: with delivery function "deliver" and one event
// "done" with an empty payload, the script is window.deliver([{"event":"done","payload":null}]);
std::string delivery_script(std::string const& delivery_function,
                            std::vector<PendingEvent> const& batch) {
    std::string script = "window." + delivery_function + "([";
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (i > 0)
            script += ',';
        script += "{\"event\":";
        script += nlohmann::json(batch[i].name).dump();
        script += ",\"payload\":";
        script += batch[i].payload_json.empty() ? "null" : batch[i].payload_json;
        script += '}';
    }
    script += "]);";
    return script;
}

void GtkEventChannel::emit(std::string_view event, std::string payload_json) {
    std::lock_guard lock(m_mutex);
    m_pending.push(PendingEvent{std::string(event), std::move(payload_json)});
    // Before attach, events only accumulate; attach schedules their first delivery.
    if (m_scheduled || m_view == nullptr)
        return;
    m_scheduled = true;
    g_idle_add(&GtkEventChannel::deliver_source, this);
}

void GtkEventChannel::attach(WebKitWebView* view) {
    std::lock_guard lock(m_mutex);
    m_view = view;
    if (m_scheduled || m_pending.empty())
        return;
    m_scheduled = true;
    g_idle_add(&GtkEventChannel::deliver_source, this);
}

int GtkEventChannel::deliver_source(void* self) {
    static_cast<GtkEventChannel*>(self)->deliver();
    return G_SOURCE_REMOVE;
}

void GtkEventChannel::deliver() {
    std::vector<PendingEvent> batch;
    WebKitWebView* view = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // The batch is taken and m_view is read under the same lock that emit uses, which keeps
        // the queue and the flag consistent. Building and evaluating the script then happen
        // outside the lock.
        batch = m_pending.take(batch_limit);
        view = m_view;
        if (batch.empty() || view == nullptr) {
            m_scheduled = false;
            return;
        }
    }
    auto const script = delivery_script(m_delivery_function, batch);
    // The next batch waits until the page has run this one.
    webkit_web_view_evaluate_javascript(
        view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer self) {
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(source), result, &error))
                g_object_unref(value);
            g_clear_error(&error);
            // batch_done runs whether the evaluation succeeded or failed, so an error in the page
            // does not stop the queue.
            static_cast<GtkEventChannel*>(self)->batch_done();
        },
        this);
}

void GtkEventChannel::batch_done() {
    std::lock_guard lock(m_mutex);
    if (m_pending.empty() || m_view == nullptr) {
        m_scheduled = false;
        return;
    }
    // deliver_source returns G_SOURCE_REMOVE, so this timeout fires once, after frame_interval_ms
    // (16 ms), and m_scheduled stays true in the meantime.
    g_timeout_add(frame_interval_ms, &GtkEventChannel::deliver_source, this);
}

} // namespace zy
