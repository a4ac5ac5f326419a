#include "host/required_space_query.h"

#include "host/size_units.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <memory>

namespace zy {

namespace {

struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

// The archive length the answer's head announces, when the answer came in time with a
// success status and a positive length.
std::optional<std::uint64_t> announced_length(CURL* handle, CURLcode result) {
    if (result != CURLE_OK)
        return std::nullopt;
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (status < 200 || status > 299 || length <= 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(length);
}

} // namespace

std::string required_space_text(std::optional<std::uint64_t> archive_length) {
    if (!archive_length)
        return required_space_fallback;
    double const required = bytes_to_gigabytes(*archive_length) * required_space_factor;
    return fmt::format(fmt::runtime(required_space_format), required);
}

QueryAnswer<std::string> get_required_space_dynamic(InstallerConfig const& config) {
    EasyHandle handle{curl_easy_init()};
    if (!handle)
        return QueryError{curl_easy_strerror(CURLE_FAILED_INIT)};

    auto const& durations = config.durations;
    curl_easy_setopt(handle.get(), CURLOPT_URL, config.size_probe_url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(durations.required_space_connect_timeout.count()));
    // With no body to read, the whole transfer is the wait for the answer's head, counted from
    // the start of the request.
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS,
                     static_cast<long>(durations.required_space_timeout.count()));

    CURLcode const result = curl_easy_perform(handle.get());
    return required_space_text(announced_length(handle.get(), result));
}

} // namespace zy
