/*
 * Turns fault-script text into FaultStep values. parse_fault_step matches the text before the
 * first colon against a fixed table of names, and requires a decimal amount after the colon only
 * for kinds marked as taking one. parse_fault_script splits on commas, feeds each item to
 * parse_fault_step, and stops at the first item that fails.
 */
#include "tools/fault-server/fault_script.h"

#include <charconv>

namespace zy::fault_server {

namespace {

struct NamedKind {
    std::string_view name;
    FaultStep::Kind kind;
    bool takes_amount;
};

// Each name appears once, so at most one entry can match a given name.
constexpr NamedKind named_kinds[] = {
    {"ok", FaultStep::Kind::Ok, false},
    {"header-stall", FaultStep::Kind::HeaderStall, false},
    {"close", FaultStep::Kind::Close, false},
    {"cut", FaultStep::Kind::Cut, true},
    {"body-stall", FaultStep::Kind::BodyStall, true},
    {"ignore-range", FaultStep::Kind::IgnoreRange, false},
    {"wrong-start", FaultStep::Kind::WrongStart, true},
    {"status", FaultStep::Kind::Status, true},
    {"no-length", FaultStep::Kind::NoLength, false},
};

} // namespace

std::optional<FaultStep> parse_fault_step(std::string_view text) {
    auto const colon = text.find(':');
    std::string_view const name = text.substr(0, colon);
    for (auto const& named : named_kinds) {
        if (named.name != name)
            continue;
        // A kind without an amount rejects any colon, so "ok:" and "close:1" both fail.
        if (!named.takes_amount)
            return colon == std::string_view::npos ? std::optional(FaultStep{named.kind, 0})
                                                   : std::nullopt;
        if (colon == std::string_view::npos)
            return std::nullopt;
        std::string_view const digits = text.substr(colon + 1);
        std::uint64_t amount = 0;
        auto const [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), amount);
        // The checks reject "cut:" (no digits), "cut:12x" (parsing stops before the end), a sign,
        // and values past 64 bits (out of range).
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
            return std::nullopt;
        return FaultStep{named.kind, amount};
    }
    return std::nullopt;
}

ParsedScript parse_fault_script(std::string_view text) {
    ParsedScript parsed;
    while (!text.empty()) {
        auto const comma = text.find(',');
        std::string_view const item = text.substr(0, comma);
        auto step = parse_fault_step(item);
        if (!step) {
            parsed.bad_step = std::string(item);
            // Steps are cleared so a caller gets either the whole list or only the failing item's
            // text.
            parsed.steps.clear();
            return parsed;
        }
        parsed.steps.push_back(*step);
        // A trailing comma leaves nothing to parse, so "ok," gives one step.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return parsed;
}

} // namespace zy::fault_server
