// The sandbox's signed tokens: a token proves exactly the id and name it was signed for,
// with the secret it was signed with, until its expiry; anything else is refused.

#include <gtest/gtest.h>

#include <string>

#include "Protocol/SandboxToken.h"
#include "Server/auth/SandboxVerifier.h"

using qvs::FacebookVerdict;
using qvs::SandboxVerifier;

namespace {

// A fixed time handed to verify, so the outcome of each case does not depend on the machine's
// clock.
constexpr std::int64_t kNow = 1'800'000'000;
const std::string kSecret = "4f13193dd1797bf9d592716816ddd5bee49d6ea50e763000761893cb28e624f3";

TEST(SandboxVerifier, ATokenProvesOnlyWhatItWasSignedFor) {
    SandboxVerifier v(kSecret);
    const std::string good = SandboxVerifier::sign(kSecret, "100012345678901", "Ada Lane", kNow + 3600);
    std::string flipped = good;
    // The last digit is swapped for another valid hex digit, so the token keeps its shape and
    // length and the refusal has to come from comparing signatures, not from parsing.
    flipped.back() = flipped.back() == '0' ? '1' : '0';
    std::string upper = good;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Each case departs from the first in one respect. The expiry is inclusive: a token signed for
    // kNow + 3600 passes at that second and fails at kNow + 3601. The lifetime is capped too:
    // 86400 seconds ahead passes, 86401 does not, although the signature is right in both. In the
    // moved expiry case the signature of the good token is put under a later time, which shows
    // that the expiry is part of the signed text.
    struct Case {
        const char* what;
        std::string id, name, token;
        std::int64_t now;
        FacebookVerdict want;
    } cases[] = {
        {"as signed", "100012345678901", "Ada Lane", good, kNow, FacebookVerdict::Verified},
        {"another player's id", "100012345678902", "Ada Lane", good, kNow, FacebookVerdict::Refused},
        {"another name", "100012345678901", "Ada Lane ", good, kNow, FacebookVerdict::Refused},
        {"on its last second", "100012345678901", "Ada Lane", good, kNow + 3600, FacebookVerdict::Verified},
        {"a second after it", "100012345678901", "Ada Lane", good, kNow + 3601, FacebookVerdict::Refused},
        {"one bit of the signature changed", "100012345678901", "Ada Lane", flipped, kNow, FacebookVerdict::Refused},
        {"signed with another secret", "100012345678901", "Ada Lane",
         SandboxVerifier::sign(kSecret + "x", "100012345678901", "Ada Lane", kNow + 3600), kNow,
         FacebookVerdict::Refused},
        {"the expiry moved on", "100012345678901", "Ada Lane",
         protocol::sandboxtoken::format(kNow + 7200, protocol::sandboxtoken::parse(good)->mac), kNow,
         FacebookVerdict::Refused},
        {"living the longest a token may", "100012345678901", "Ada Lane",
         SandboxVerifier::sign(kSecret, "100012345678901", "Ada Lane", kNow + 86400), kNow, FacebookVerdict::Verified},
        {"claiming to live longer", "100012345678901", "Ada Lane",
         SandboxVerifier::sign(kSecret, "100012345678901", "Ada Lane", kNow + 86401), kNow, FacebookVerdict::Refused},
        {"no token", "100012345678901", "Ada Lane", "", kNow, FacebookVerdict::Refused},
        {"the prefix alone", "100012345678901", "Ada Lane", "sbx1.", kNow, FacebookVerdict::Refused},
        {"upper-case hex", "100012345678901", "Ada Lane", upper, kNow, FacebookVerdict::Refused},
        {"a short signature", "100012345678901", "Ada Lane", good.substr(0, good.size() - 2), kNow,
         FacebookVerdict::Refused},
        {"something else entirely", "100012345678901", "Ada Lane", "EAAB1234", kNow, FacebookVerdict::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One verifier serves all the cases, so a refusal must not change how it judges the next
        // token.
        EXPECT_EQ(v.verify({c.id, c.name, c.token}, c.now), c.want);
    }
}

TEST(SandboxVerifier, TheFieldsCannotBeShiftedBetweenIdAndName) {
    // "1\n2" + "3" and "1" + "2\n3" must not sign the same text.
    SandboxVerifier v(kSecret);
    std::string t = SandboxVerifier::sign(kSecret, "1", "2\n3", kNow + 60);
    // This shows that a line break in the name is no reason for refusal in itself.
    EXPECT_EQ(v.verify({"1", "2\n3", t}, kNow), FacebookVerdict::Verified);
    EXPECT_EQ(v.verify({"1\n2", "3", t}, kNow), FacebookVerdict::Refused);
}

TEST(SandboxVerifier, AnEmptySecretVerifiesNothing) {
    SandboxVerifier v("");
    // The token is signed with the same secret the verifier holds, so a signature mismatch cannot
    // explain the refusal.
    EXPECT_EQ(v.verify({"1", "Ada", SandboxVerifier::sign("", "1", "Ada", kNow + 60)}, kNow), FacebookVerdict::Refused);
}

TEST(SandboxTokenFormat, ParsesWhatItFormats) {
    std::string mac(32, '\0');
    // The bytes start at 200 and wrap: i = 8 gives 256, stored as 0. The signature therefore holds
    // bytes above 127 and a zero in the middle, which catches sign extension in the hex and code
    // that stops at a NUL.
    for (int i = 0; i < 32; ++i) mac[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + 200);
    std::string t = protocol::sandboxtoken::format(1234567890, mac);
    // The prefix takes 5 characters, the expiry 10 and the dot 1, which makes 16.
    EXPECT_EQ(t.substr(0, 16), "sbx1.1234567890.");
    auto p = protocol::sandboxtoken::parse(t);
    // An assertion that ends the test, because the lines below dereference p.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->expiry, 1234567890);
    EXPECT_EQ(p->mac, mac);
    for (const char* bad : {"sbx1.0.", "sbx1.-5.00", "sbx2.1.00", "sbx1.12a.00", "sbx1..00"})
        EXPECT_FALSE(protocol::sandboxtoken::parse(bad)) << bad;
}

}  // namespace
