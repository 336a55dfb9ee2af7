// The shapes the endpoints accept, the ones every handler checks with.

#include <gtest/gtest.h>

#include <string>

#include "Server/api/Checks.h"

using namespace qvs;

TEST(ServerChecks, KeysAndTurnIdsAre32LowerCaseHexDigits) {
    const struct {
        // A std::string carries its own length, so the row with a NUL inside is 16 + 1 + 15 = 32
        // characters long: it has the right length and must be refused for its content.
        std::string text;
        bool ok;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef", true},
        {std::string(32, 'f'), true},
        {"0123456789ABCDEF0123456789abcdef", false},   // upper case
        {"0123456789abcdef0123456789abcde", false},    // 31
        {"0123456789abcdef0123456789abcdef0", false},  // 33
        {"0123456789abcdeg0123456789abcdef", false},
        {"0123456789abcdef 123456789abcdef", false},
        {std::string(16, 'a') + '\0' + std::string(15, 'a'), false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isHex32(c.text), c.ok);
    }
}

// One table drives both isSafeName and isFacebookId, so the two must agree on each row. The length
// limit is pinned from both sides: 64 characters pass, 65 fail.
TEST(ServerChecks, ASafeNameIsAnIdThatCanOnlyNameAFileInItsFolder) {
    const struct {
        // The last row passes its length of 3 explicitly; built from the bare literal, the string
        // would end at the NUL and test only "a".
        std::string text;
        bool ok;
    } cases[] = {
        {"100012345678901", true},
        {"Guest_000001", true},
        {"q-12.png", true},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"a..png", false},
        {"../settings.json", false},
        {"a/b.png", false},
        {"a\\b.png", false},
        {"a b", false},
        {"%2e%2e", false},
        {"caf\xc3\xa9", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isSafeName(c.text), c.ok);
        EXPECT_EQ(isFacebookId(c.text), c.ok);
    }
}
