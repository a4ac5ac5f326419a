/*
 * Measures the free space of the drive that holds a path and reports it in GB. On Windows it
 * starts PowerShell with one expression that asks .NET for the free space of the path's root, then
 * parses the printed number strictly; a missing or malformed number becomes 0. On other platforms
 * the platform layer reports the bytes directly. A QueryError comes only from a PowerShell that
 * cannot be started.
 */
#include "host/free_space_query.h"

#include "host/powershell_quoting.h"
#include "host/size_units.h"
#include "host/strict_decimal.h"
#include "host/unicode_text.h"
#include "platform/child_process.h"
#include "platform/system_facts.h"

#include <fmt/format.h>

namespace zy {

namespace {

constexpr char const* free_space_expression_format =
    "([System.IO.DriveInfo]::new([System.IO.Path]::GetPathRoot('{}'))).AvailableFreeSpace";

} // namespace

std::string free_space_expression(std::string_view target_path) {
    // The path appears only inside the expression's single quotes, after double_single_quotes, so
    // a quote in it cannot end the literal: a path a'b becomes 'a''b'.
    return fmt::format(fmt::runtime(free_space_expression_format),
                       double_single_quotes(target_path));
}

std::vector<std::string> free_space_arguments(std::string_view target_path) {
    return {"-NoProfile", "-WindowStyle", "Hidden", "-Command", free_space_expression(target_path)};
}

std::optional<std::uint64_t> parse_free_space_output(std::string_view output) {
    auto const text = decode_utf8_lossy(output);
    return parse_unsigned_decimal(trim_white_space(text));
}

QueryAnswer<double> measure_free_space_with_powershell(std::string const& target_path) {
    auto const run =
        platform::run_capturing_output(free_space_program, free_space_arguments(target_path));
    // A tool that started but failed, or printed anything besides a number, is not an error here;
    // it falls through to the parse and so to 0.
    if (run.start_error)
        return QueryError{*run.start_error};
    auto const free_bytes = parse_free_space_output(run.standard_output);
    return free_bytes ? bytes_to_gigabytes(*free_bytes) : 0.0;
}

QueryAnswer<double> check_disk_space(std::string const& target_path) {
#ifdef _WIN32
    return measure_free_space_with_powershell(target_path);
#else
    return bytes_to_gigabytes(platform::free_space_bytes(target_path));
#endif
}

} // namespace zy
