#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zy::fault_server {

// What the server does with one request.
struct FaultStep {
    enum class Kind {
        Ok,          // a correct answer: 200, or 206 for "bytes=N-", or 416 past the end
        HeaderStall, // read the request, answer nothing, hold the connection open
        Close,       // read the request, close the connection without an answer
        Cut,         // correct headers, `amount` body bytes, then close
        BodyStall,   // correct headers, `amount` body bytes, then hold the connection open
        IgnoreRange, // 200 with the whole file, even to a ranged request
        WrongStart,  // 206 whose content-range starts `amount` bytes after the asked start
        Status,      // status `amount` with a short body (a 416 carries "bytes */SIZE")
        NoLength,    // 200 with the whole file and no length; the close ends the body
    };
    Kind kind = Kind::Ok;
    std::uint64_t amount = 0;
};

// "ok", "header-stall", "close", "cut:N", "body-stall:N", "ignore-range", "wrong-start:N",
// "status:N", "no-length". Answers nothing for anything else.
std::optional<FaultStep> parse_fault_step(std::string_view text);

// A comma-separated list of steps, or the text of the first one that does not parse.
struct ParsedScript {
    std::vector<FaultStep> steps;
    std::string bad_step;
};
ParsedScript parse_fault_script(std::string_view text);

} // namespace zy::fault_server
