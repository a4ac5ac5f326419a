/*
 * Makes the per-run bridge secret and compares a presented token with it.
 */
#include "shell/bridge/bridge_token.h"

#include <fmt/format.h>
#include <random>

namespace zy {

namespace {
constexpr int token_bytes = 16;
}

std::string make_bridge_token() {
    std::random_device device;
    std::uniform_int_distribution<int> byte(0, 255);
    std::string token;
    for (int i = 0; i < token_bytes; ++i)
        token += fmt::format("{:02x}", byte(device));
    return token;
}

bool token_matches(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size() || expected.empty())
        return false;
    // Lengths are compared first; the loop then ORs every byte difference instead of stopping at
    // the first mismatch.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

} // namespace zy
