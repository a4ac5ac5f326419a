#include "host/hardware_profile_query.h"

#include "host/size_units.h"
#include "host/strict_decimal.h"
#include "host/unicode_numeric.h"
#include "host/unicode_text.h"
#include "platform/child_process.h"
#include "platform/system_facts.h"

namespace zy {

std::string hardware_profile_for(std::optional<std::uint64_t> memory_bytes) {
    if (memory_bytes && bytes_to_gigabytes(*memory_bytes) < low_memory_threshold_gigabytes)
        return low_specs_answer;
    return high_specs_answer;
}

std::vector<std::string> memory_tool_arguments() {
    return {"/C", "wmic computersystem get TotalPhysicalMemory"};
}

std::optional<std::uint64_t> parse_memory_output(std::string_view output) {
    // Keeping the numeric characters drops the header word, the line ends and the NULs of an
    // output written as UTF-16; a numeric character from another script then fails the parse.
    std::u32string digits;
    for (char32_t c : decode_utf8_lossy(output))
        if (is_unicode_numeric(c))
            digits.push_back(c);
    return parse_unsigned_decimal(digits);
}

std::string measure_hardware_profile_with_wmic() {
    auto const run = platform::run_capturing_output(memory_program, memory_tool_arguments());
    if (run.start_error)
        return high_specs_answer;
    return hardware_profile_for(parse_memory_output(run.standard_output));
}

std::string check_hardware_profile() {
#ifdef _WIN32
    return measure_hardware_profile_with_wmic();
#else
    return hardware_profile_for(platform::physical_memory_bytes());
#endif
}

} // namespace zy
