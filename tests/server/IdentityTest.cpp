// Proof of a Facebook identity, in process on the manual clock: a Facebook sign-in needs a
// token that proves its id (the sandbox's signed token here), so knowing a player's
// Facebook id is not enough to become that player; the profile changes only from a proved
// sign-in; and answers about other players carry no Facebook id.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "server/InProcess.h"
#include "server/ServerProcess.h"
#include "support/TempDir.h"

using namespace qvtest;
using protocol::EndpointId;

namespace {

// One fixed id serves every test here, and the last test also searches whole answers for it, so it
// must not occur in them by chance.
constexpr const char* kVictim = "100050896857704";
constexpr const char* kPicture = "https://scontent.xx.fbcdn.net/v/ada.png";

// The values are positional: an empty first value, the id, name, a fixed gender, picture, push id
// and token. The raw reply is returned, so callers can check refusals as well as successes.
Reply facebookSignin(const InProcessServer& s, const std::string& id, const std::string& name,
                     const std::string& picture, const std::string& pushId, const std::string& token) {
    return s.call(EndpointId::SigninFacebook, {"", id, name, "female", picture, pushId, token});
}

// What another player is shown of the victim.
std::string shownName(const InProcessServer& s, const std::string& key) {
    // The key belongs to the player who asks, not to the one shown. The std::string is built
    // before the temporary document dies, which would leave a bare char pointer dangling.
    return s.call(EndpointId::Getfacebookuserdetails, {kVictim, key}).json()["user"]["name"].GetString();
}
std::string shownPicture(const InProcessServer& s, const std::string& key) {
    return s.call(EndpointId::Getfacebookuserdetails, {kVictim, key}).json()["user"]["facebookThumbnail"].GetString();
}

// An account is first created with a valid token, then claimed with tokens that do not prove it.
// At the end its profile is read through a second player to show that no refused attempt changed
// it.
TEST(ServerIdentity, KnowingAFacebookIdIsNotEnoughToSignInAsThatPlayer) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started()) << s.log();
    Reply first = facebookSignin(s, kVictim, "Ada Lane", kPicture, "push-ada", s.facebookToken(kVictim, "Ada Lane"));
    ASSERT_EQ(first.status, 200) << first.body;
    const Account victim = accountOf(first);
    const Account eve = signInGuest(s, "Guest_000666");
    // A full-length key shows that the guest sign-in worked; the profile checks at the end depend
    // on it.
    ASSERT_EQ(eve.key.size(), 32u);

    const std::string now = std::to_string(s.clock().now());
    TempDir tmp;
    // The temporary stream closes at the end of this statement, so the secret is on disk before
    // sandboxToken reads the file for the table below.
    std::ofstream(tmp.file("other-secret")) << "another secret of a good length\n";
    struct Case {
        const char* what;
        std::string name, token;
    } cases[] = {
        {"no token", "Eve", ""},
        {"a token of the attacker's own Facebook id", "Eve", s.facebookToken("100012345678901", "Eve")},
        {"the victim's token with another name", "Eve", s.facebookToken(kVictim, "Ada Lane")},
        {"a token signed with another secret", "Eve",
         sandboxToken(tmp.file("other-secret"), kVictim, "Eve", s.clock().now() + 60)},
        {"a made-up token", "Eve", "sbx1." + now + "." + std::string(64, 'a')},
        {"a token that is not the sandbox's", "Eve", "EAAGm0PX4ZCpsBA"},
    };
    // Each attempt uses the victim's id with a different picture and push id. If one were
    // accepted, or refused only after the profile was written, the picture check below would show
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = facebookSignin(s, kVictim, c.name, "https://scontent.xx.fbcdn.net/v/eve.png", "push-eve", c.token);
        EXPECT_EQ(r.status, 403) << r.body;
        EXPECT_FALSE(r.isJson()) << "the game must see a failed sign-in: " << r.body;
        EXPECT_EQ(r.body.find("APIKey"), std::string::npos);
    }
    // A proved token that has expired proves nothing either.
    const std::string old = s.facebookToken(kVictim, "Ada Lane");
    // facebookToken gives an hour of the manual clock, so 3601 seconds is just past it. The token
    // has to be made before the clock moves, and its id and name match the account, which leaves
    // its age as the reason for refusal.
    s.clock().advance(3601);
    EXPECT_EQ(facebookSignin(s, kVictim, "Ada Lane", kPicture, "push-eve", old).status, 403);

    // The victim's account is as it was, and the victim's key still works.
    EXPECT_EQ(shownName(s, eve.key), "Ada Lane");
    EXPECT_EQ(shownPicture(s, eve.key), kPicture);
    // The key was issued before seven refused sign-ins and the clock's jump, and must have
    // survived both.
    EXPECT_EQ(s.call(EndpointId::Getgames, {victim.key, ""}).status, 200);
    EXPECT_NE(s.log().find("facebook_signin_refused"), std::string::npos);
}

TEST(ServerIdentity, AProvedSignInIsTheSameAccountAndUpdatesItsProfile) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started()) << s.log();
    const Account first = accountOf(facebookSignin(s, kVictim, "Ada Lane", kPicture, "push-1",
                                                   s.facebookToken(kVictim, "Ada Lane")));
    // Without this check, two failed sign-ins with empty user ids would count as the same account
    // below.
    ASSERT_FALSE(first.userId.empty());
    const Account again = accountOf(facebookSignin(s, kVictim, "Ada L.", "https://scontent.xx.fbcdn.net/v/new.png",
                                                   "push-2", s.facebookToken(kVictim, "Ada L.")));
    EXPECT_EQ(again.userId, first.userId);
    // A second sign-in returns to the same account but issues a new key.
    EXPECT_NE(again.key, first.key);
    const Account bob = signInGuest(s, "Guest_000002");
    EXPECT_EQ(shownName(s, bob.key), "Ada L.");
    EXPECT_EQ(shownPicture(s, bob.key), "https://scontent.xx.fbcdn.net/v/new.png");
}

TEST(ServerIdentity, WithoutAVerifierNoFacebookSignInIsAccepted) {
    for (const char* mode : {"off", "sandbox-without-its-secret"}) {
        SCOPED_TRACE(mode);
        // Naming --facebook-verify here keeps InProcessServer from adding its own sandbox mode and
        // secret file, which would defeat both cases.
        std::vector<std::string> args = {"--bots", "0", "--facebook-verify"};
        if (std::string(mode) == "off") {
            args.push_back("off");
            // Each server lives only inside its branch. The first is gone before the second
            // starts, so they do not compete for the log sink.
            InProcessServer s(args);
            ASSERT_TRUE(s.started()) << s.log();
            EXPECT_EQ(facebookSignin(s, kVictim, "Ada", "", "", "anything").status, 403);
            EXPECT_EQ(signInGuest(s, "Guest_000001").key.size(), 32u) << "guests still sign in";
        } else {
            args.push_back("sandbox");  // and no --facebook-secret-file
            InProcessServer s(args);
            // A missing secret is refused at start, not at the first sign-in.
            EXPECT_FALSE(s.started());
            EXPECT_NE(s.log().find("facebook_verify_unusable"), std::string::npos) << s.log();
        }
    }
}

TEST(ServerIdentity, AProviderThatCannotBeAskedIsA503) {
    TempDir tmp;
    {
        std::ofstream out(tmp.file("app-secret"));
        out << "app secret of a good length\n";
    }
    ASSERT_EQ(chmod(tmp.file("app-secret").c_str(), 0600), 0);
    // Port 1 on loopback: nobody answers.
    InProcessServer s({"--bots", "0", "--facebook-verify", "graph", "--facebook-app-id", "42", "--facebook-app-secret-file",
                       tmp.file("app-secret"), "--facebook-graph", "https://127.0.0.1:1"});
    // The server starts although nobody answers at the provider's address; the failure shows only
    // when a sign-in has to be checked.
    ASSERT_TRUE(s.started()) << s.log();
    Reply r = facebookSignin(s, kVictim, "Ada", "", "", "EAAB");
    EXPECT_EQ(r.unavailable(), "the Facebook sign-in cannot be checked now") << r.status << " " << r.body;
    // The text searched for is the beginning of the secret file's contents.
    EXPECT_EQ(s.log().find("app secret"), std::string::npos) << "the app secret reached the log";
}

TEST(ServerIdentity, AnswersAboutOtherPlayersCarryNoFacebookId) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started()) << s.log();
    // Without a picture of its own: the avatar's address must not name the Facebook id.
    ASSERT_EQ(facebookSignin(s, kVictim, "Ada Lane", "", "", s.facebookToken(kVictim, "Ada Lane")).status, 200);
    const Account eve = signInGuest(s, "Guest_000666");
    // With no bots, the victim is the only other player who has signed in, so the random pick and
    // the lookup by id should both describe the same account.
    for (Reply r : {s.call(EndpointId::Getrandomuser, {eve.key, "any"}),
                    s.call(EndpointId::Getfacebookuserdetails, {kVictim, eve.key})}) {
        ASSERT_EQ(r.member("msg"), "Success") << r.body;
        auto d = r.json();
        std::vector<std::string> members;
        for (const auto& m : d["user"].GetObject()) members.emplace_back(m.name.GetString());
        // Comparing the whole list fixes the names and their order, so a field added to the answer
        // fails here until this list is changed on purpose.
        EXPECT_EQ(members, (std::vector<std::string>{"userId", "name", "facebookThumbnail"}));
        // The search covers the whole body, so an id embedded in the picture's address is caught
        // too.
        EXPECT_EQ(r.body.find(kVictim), std::string::npos) << r.body;
    }
}

}  // namespace
