/*
 * Parses the text of pax extended headers: parse_pax_records splits the header data into key/value
 * records, and parse_pax_time and parse_pax_size read the values of time and size records. Each
 * function answers nothing at the first malformed part rather than a partial result, so a caller
 * gets every record or none.
 */
#include "pipeline/unpack/pax_records.h"

#include <charconv>

namespace zy {

std::optional<std::vector<PaxRecord>> parse_pax_records(std::string_view data) {
    std::vector<PaxRecord> records;
    while (!data.empty()) {
        std::size_t length = 0;
        // The length counts the whole record, including its own digits, the space and the newline;
        // in "12 path=a/b\n" the 12 covers all twelve bytes.
        auto [after_length, error] =
            std::from_chars(data.data(), data.data() + data.size(), length);
        if (error != std::errc() || *after_length != ' ' || length > data.size())
            return std::nullopt;
        std::string_view record = data.substr(0, length);
        data.remove_prefix(length);
        // Offset of the space within the record; the key=value body starts one past it and stops
        // before the final newline.
        auto const space = static_cast<std::size_t>(after_length - record.data());
        // The record must reach past the space and end in a newline; a length too short to get
        // past its own digits also fails here.
        if (record.size() < space + 2 || record.back() != '\n')
            return std::nullopt;
        std::string_view body = record.substr(space + 1, record.size() - space - 2);
        // Only the first '=' splits, so a value may itself contain '='.
        auto const equals = body.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        records.push_back(
            {std::string(body.substr(0, equals)), std::string(body.substr(equals + 1))});
    }
    return records;
}

std::optional<PaxTime> parse_pax_time(std::string_view text) {
    bool const negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // "1700000000.5" gives whole "1700000000" and fraction "5"; without a dot the fraction is
    // empty.
    std::string_view const whole = text.substr(0, text.find('.'));
    std::string_view fraction =
        whole.size() < text.size() ? text.substr(whole.size() + 1) : std::string_view{};
    std::int64_t seconds = 0;
    auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
    if (error != std::errc() || end != whole.data() + whole.size() || whole.empty())
        return std::nullopt;
    std::uint32_t nanoseconds = 0;
    constexpr std::size_t nanosecond_digits = 9;
    // The fraction is padded or cut to nine digits, so "5" becomes 500000000 ns; digits past the
    // ninth are checked below but dropped.
    for (std::size_t i = 0; i < nanosecond_digits; ++i) {
        char const digit = i < fraction.size() ? fraction[i] : '0';
        if (digit < '0' || digit > '9')
            return std::nullopt;
        nanoseconds = nanoseconds * 10 + static_cast<std::uint32_t>(digit - '0');
    }
    for (char digit : fraction) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
    }
    if (!negative)
        return PaxTime{seconds, nanoseconds};
    // A negative time counts back from the epoch, fraction included.
    if (nanoseconds == 0)
        return PaxTime{-seconds, 0};
    // Example: "-1.25" parses as 1 s and 250000000 ns, then becomes -2 s plus 750000000 ns, which
    // is -1.25 s.
    return PaxTime{-seconds - 1, 1'000'000'000 - nanoseconds};
}

std::optional<std::uint64_t> parse_pax_size(std::string_view text) {
    std::uint64_t size = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    // Rejects empty text and trailing characters; from_chars takes no sign for an unsigned type,
    // so "-1" fails.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return size;
}

} // namespace zy
