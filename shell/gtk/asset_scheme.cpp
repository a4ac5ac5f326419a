/*
 * Answers requests on the page's custom scheme from the in-memory page files. The handler looks up
 * the request path in the PageLookup given at registration. It then answers either with a
 * not-found error or with a 200 response that streams the file's bytes under the file's content
 * type.
 */
#include "shell/gtk/asset_scheme.h"

#include "shell/gtk/app_origin.h"

#include <webkit2/webkit2.h>

namespace zy {

namespace {

constexpr char const* not_found_text = "No such page file";

void answer_request(WebKitURISchemeRequest* request, gpointer data) {
    auto const& page_files = *static_cast<PageLookup const*>(data);
    auto file = page_files(webkit_uri_scheme_request_get_path(request));
    if (!file) {
        // A missing file ends the request with a GIO not-found error instead of a response.
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, not_found_text);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto const size = static_cast<gssize>(file->bytes.size());
    // The stream owns a copy of the bytes, so nothing depends on `file` once it is gone.
    GBytes* bytes = g_bytes_new(file->bytes.data(), file->bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

} // namespace

void register_asset_scheme(WebKitWebContext* context, PageLookup const& page_files) {
    // No destroy function is passed, so the lookup is only borrowed and must outlive the context.
    // The const_cast fits the non-const user-data slot, and the handler reads the lookup back as
    // const.
    webkit_web_context_register_uri_scheme(context, app_scheme, answer_request,
                                           const_cast<PageLookup*>(&page_files), nullptr);
}

} // namespace zy
