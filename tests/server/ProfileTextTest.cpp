// What other players are shown of a profile: names without text-direction tricks or
// invisible characters, no bot's name on a player, a guest's picture always the generated
// avatar, and a Facebook player's only from the picture hosts. In process.

#include <gtest/gtest.h>

#include <string>

#include "Protocol/Query.h"
#include "Server/Text.h"
#include "Server/game/Rules.h"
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

// Names reach displayName checked, but what it makes of any bytes is still UTF-8: the
// well-formed characters kept, nothing else.
TEST(ServerProfileText, ADisplayNameIsWellFormedWhateverItIsGiven) {
    const struct {
        const char* what;
        std::string sent, shown;
    } cases[] = {
        {"a lone continuation byte", "T\x80om", "Tom"},
        {"a cut sequence at the end", "Tom\xE2\x80", "Tom"},
        {"a cut sequence before a letter", "To\xE2\x80m", "Tom"},
        {"an overlong dot", "T\xC0\xAEom", "Tom"},
        {"a surrogate", "T\xED\xA0\x80om", "Tom"},
        {"beyond U+10FFFF", "T\xF4\x90\x80\x80om", "Tom"},
        {"a stray lead byte, then an override", "\xF0Tom\xE2\x80\xAE", "Tom"},
        {"kept as they are", "Zo\xC3\xAB \xE6\x9D\xB1 \xF0\x9F\x98\x80", "Zo\xC3\xAB \xE6\x9D\xB1 \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shown = qvs::displayName(c.sent);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(protocol::isValidUtf8(shown));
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

TEST(ServerProfileText, PictureAddressesOnlyOnThePictureHostsOrTheServersOwn) {
    const std::vector<std::string> hosts = {"graph.facebook.com", ".fbcdn.net"};
    const std::string own = "https://games.example:8642";
    struct Case {
        const char* address;
        bool allowed;
    } cases[] = {
        {"", true},  // no picture: the generated avatar
        {"https://graph.facebook.com/1000123/picture?type=large", true},
        {"http://graph.facebook.com/1000123/picture?width=200&height=200&return_ssl_resources=0", true},
        {"https://GRAPH.facebook.COM/1000123/picture", true},
        {"https://graph.facebook.com:443/1000123/picture", true},
        {"https://scontent-ams4-1.xx.fbcdn.net/v/t1.0/p200x200/1.jpg", true},
        {"https://games.example:8642/player7/picture?width=200", true},
        {"https://fbcdn.net/x.jpg", false},  // the domain itself is not under it
        {"https://evilfbcdn.net/x.jpg", false},
        {"https://graph.facebook.com.evil.example/1/picture", false},
        {"https://graph.facebook.com@evil.example/1/picture", false},  // a user part: the host is evil
        {"https://evil.example/?graph.facebook.com", false},
        {"https://graph.facebook.com:x/1/picture", false},
        {"https://graph.facebook.com./1/picture", false},
        {"ftp://graph.facebook.com/1/picture", false},
        {"graph.facebook.com/1/picture", false},
        {"https://games.example:8642.evil.example/p", false},
        {"https://games.example:86420/p", false},
        {"https://games.example/player7/picture", false},  // the server's host on another port
    };
    for (const Case& c : cases) EXPECT_EQ(qvs::rules::pictureAllowed(c.address, hosts, own), c.allowed) << c.address;
}

TEST(ServerProfileText, AFacebookPictureElsewhereIsReplacedByTheGeneratedAvatar) {
    struct Case {
        std::vector<std::string> args;
        std::string sent;
        bool kept;
    } cases[] = {
        {{}, "https://graph.facebook.com/100012345678901/picture?type=large", true},
        {{}, "https://scontent.xx.fbcdn.net/v/p.jpg", true},
        {{}, "http://127.0.0.1:8642/player1/picture?width=200&height=200&return_ssl_resources=0", true},
        {{}, "https://tracker.example/pixel.png", false},
        {{"--picture-hosts", "tracker.example"}, "https://tracker.example/pixel.png", true},
        {{"--picture-hosts", ""}, "https://graph.facebook.com/100012345678901/picture", false},
    };
    const std::string id = "100012345678901";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        std::vector<std::string> args = {"--bots", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        InProcessServer s(args);
        ASSERT_TRUE(s.started()) << s.log();
        Reply r = s.call(EndpointId::SigninFacebook,
                         {"", id, "Fay Lane", "female", c.sent, "", s.facebookToken(id, "Fay Lane")});
        ASSERT_EQ(r.status, 200) << r.body << "the sign-in goes on either way";
        const std::string picture = shownAsOpponent(s).second;
        if (c.kept) {
            EXPECT_EQ(picture, c.sent);
        } else {
            EXPECT_EQ(picture, "http://127.0.0.1:8642/player" + accountOf(r).userId +
                                   "/picture?width=200&height=200&return_ssl_resources=0");
        }
    }
}

}  // namespace
