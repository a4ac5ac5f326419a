/*
 * Unit tests for the development server's page and request helpers. insert_into_head places the
 * bridge text right after the opening head tag. host_allowed accepts only the two loopback names
 * with this exact port. Bridge tokens are 32 characters, differ between calls and match only as a
 * whole.
 */
#include "shell/bridge/bridge_token.h"
#include "shell/devserver/index_injection.h"
#include "shell/devserver/request_guard.h"

#include <gtest/gtest.h>
#include <vector>

namespace zy {
namespace {

TEST(InsertIntoHead, GoesRightAfterTheHeadTagBeforeEveryPageScript) {
    struct Case {
        std::string html;
        std::string expected;
    };
    // The head tag is matched case-insensitively and may carry attributes. "<header>" is not a
    // head tag, and a page without one gets the text at the very start, even an empty page.
    for (auto const& [html, expected] : std::vector<Case>{
             {"<html><head><script src=a.js></script></head></html>",
              "<html><head>B<script src=a.js></script></head></html>"},
             {"<HTML><HEAD lang=\"es\"><title>x</title>",
              "<HTML><HEAD lang=\"es\">B<title>x</title>"},
             {"<header></header><script></script>", "B<header></header><script></script>"},
             {"", "B"},
         })
        EXPECT_EQ(insert_into_head(html, "B"), expected) << html;
}

TEST(RequestGuard, AcceptsOnlyTheLoopbackNamesOfThisPort) {
    EXPECT_TRUE(host_allowed("127.0.0.1:8123", 8123));
    EXPECT_TRUE(host_allowed("localhost:8123", 8123));
    // Refused: a missing or wrong port, a port with extra digits, foreign names, a suffix after
    // the port, a changed spelling of localhost, and IPv6 loopback.
    for (auto const* host :
         {"", "127.0.0.1", "localhost", "127.0.0.1:8124", "localhost:81230", "evil.example:8123",
          "127.0.0.1:8123.evil.example", "LOCALHOST:8123x", "[::1]:8123"})
        EXPECT_FALSE(host_allowed(host, 8123)) << host;
}

TEST(RequestGuard, TokensMatchOnlyWhole) {
    auto const token = make_bridge_token();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_NE(token, make_bridge_token());
    EXPECT_TRUE(token_matches(token, token));
    // An empty token never matches, not even an empty expected token.
    EXPECT_FALSE(token_matches("", token));
    // Shorter and longer values are both refused, so a prefix match is not enough.
    EXPECT_FALSE(token_matches(token.substr(1), token));
    EXPECT_FALSE(token_matches(token + "0", token));
    EXPECT_FALSE(token_matches("", ""));
}

} // namespace
} // namespace zy
