// What other players are shown of a profile: names without text-direction tricks or
// invisible characters, no bot's name on a player, and a guest's picture always the
// generated avatar. In process.

#include <gtest/gtest.h>

#include <string>

#include "Protocol/Query.h"
#include "server/InProcess.h"
#include "server/ServerProcess.h"

using namespace qvtest;
using protocol::EndpointId;

namespace {

// The name and picture another player sees of the account through the random opponent.
std::pair<std::string, std::string> shownAsOpponent(const InProcessServer& s) {
    Account viewer = signInGuest(s, "Guest_999999");
    auto d = s.call(EndpointId::Getrandomuser, {viewer.key, "any"}).json();
    if (!d.IsObject() || !d.HasMember("user")) return {"<none>", "<none>"};
    return {d["user"]["name"].GetString(), d["user"]["facebookThumbnail"].GetString()};
}

TEST(ServerProfileText, NamesAreShownWithoutDirectionTricksOrInvisibleCharacters) {
    struct Case {
        const char* what;
        std::string sent, shown;
    } cases[] = {
        {"a right-to-left override", "Ada\xE2\x80\xAE" "ecnaL", "AdaecnaL"},
        {"isolates and marks", "\xE2\x81\xA6" "Bo\xE2\x80\x8F" "b\xE2\x81\xA9", "Bob"},
        {"zero-width spaces and joiners", "C\xE2\x80\x8B" "a\xE2\x80\x8D" "rol\xEF\xBB\xBF", "Carol"},
        {"blanks of every kind", "  Dana \t\xC2\xA0 Fox\n", "Dana Fox"},
        {"nothing visible at all", "\xE2\x80\x8B\xE2\x80\xAE", ""},  // a guest: a generated name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InProcessServer s({"--bots", "0"});
        ASSERT_TRUE(s.started());
        Reply r = s.call(EndpointId::SigninGuestIos, {"", "", "", protocol::urlencode(c.sent), "", "1"});
        ASSERT_EQ(r.status, 200) << r.body;
        const std::string name = shownAsOpponent(s).first;
        if (c.shown.empty()) {
            EXPECT_EQ(name.rfind("Guest_", 0), 0u) << name;
        } else {
            EXPECT_EQ(name, c.shown);
        }
    }
}

TEST(ServerProfileText, APlayerCannotTakeABotsName) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    ASSERT_EQ(s.call(EndpointId::SigninGuestIos, {"", "", "", "maya%20%20BROOKS", "", "1"}).status, 200);
    EXPECT_EQ(shownAsOpponent(s).first.rfind("Guest_", 0), 0u) << "a guest named as a bot";
    const std::string id = "100012345678901";
    Reply fb = s.call(EndpointId::SigninFacebook,
                      {"", id, "Maya Brooks", "f", "", "1", s.facebookToken(id, "Maya Brooks")});
    EXPECT_EQ(fb.status, 400) << fb.body;
}

TEST(ServerProfileText, AGuestHasTheGeneratedAvatarOnly) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Reply r = s.call(EndpointId::SigninGuestIos, {"", "", "", "Guest_000001", "https://evil.example/x.png", "1"});
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string picture = shownAsOpponent(s).second;
    EXPECT_EQ(picture.find("evil.example"), std::string::npos) << picture;
    EXPECT_NE(picture.find("/player" + accountOf(r).userId + "/picture"), std::string::npos) << picture;
}

}  // namespace
